#include "foundation/buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

TEST(Buffer, CapacityRoundsUpTo64AndBytesStartZero) {
  const struct {
    int32_t size, capacity;
  } cases[] = {{1, 64}, {63, 64}, {64, 64}, {65, 128}, {4096, 4096}, {100000, 100032}};
  for (const auto& c : cases) {
    Buffer b(c.size);
    EXPECT_EQ(b.Size(), c.size);
    EXPECT_EQ(b.Capacity(), c.capacity) << c.size;
    ASSERT_NE(b.Data(), nullptr);
    for (int32_t i = 0; i < b.Capacity(); ++i) ASSERT_EQ(b.Data()[i], 0);
    b.Data()[b.Capacity() - 1] = 1;  // the bytes up to the capacity are usable
  }
  Buffer empty(0);
  EXPECT_EQ(empty.Data(), nullptr);
  EXPECT_EQ(empty.Capacity(), 0);
}

TEST(Buffer, CreateDiscardsAndFreeEmpties) {
  Buffer b(10);
  b.Data()[0] = 7;
  b.Create(100);
  EXPECT_EQ(b.Size(), 100);
  EXPECT_EQ(b.Capacity(), 128);
  EXPECT_EQ(b.Data()[0], 0);
  b.Create(0);
  EXPECT_EQ(b.Data(), nullptr);
  EXPECT_EQ(b.Size(), 0);
  b.Create(5);
  b.Free();
  EXPECT_EQ(b.Data(), nullptr);
  EXPECT_EQ(b.Size(), 0);
  EXPECT_EQ(b.Capacity(), 0);
}

// A size whose capacity does not fit 32 bits must not wrap into a small block.
TEST(Buffer, BadSizeRaisesAndLeavesItEmpty) {
  for (int32_t size : {-1, INT_MIN, INT_MAX, INT_MAX - 62}) {
    Buffer b(16);
    try {
      b.Create(size);
      ADD_FAILURE() << size << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("windows error: Buffer::Create[34] 0x", 0), 0u) << e.what();
    }
    EXPECT_EQ(b.Data(), nullptr) << size;
    EXPECT_EQ(b.Size(), 0);
    EXPECT_EQ(b.Capacity(), 0);
  }
}

// Blocks are handed out again after they are freed; whatever the last user
// wrote, the next one starts from zeros and 64-byte alignment.
TEST(Buffer, ReusedBlocksStartZeroAndAligned) {
  for (int32_t size : {100, 256 * 1024 - 64, 256 * 1024, 1280 * 720 * 4, 3 * 1024 * 1024 + 1}) {
    for (int round = 0; round < 3; ++round) {
      Buffer b(size);
      ASSERT_EQ(reinterpret_cast<uintptr_t>(b.Data()) % 64, 0u) << size;
      for (int32_t i = 0; i < b.Capacity(); ++i) ASSERT_EQ(b.Data()[i], 0) << size << " at " << i;
      std::memset(b.Data(), 0xA5, static_cast<size_t>(b.Capacity()));
    }
  }
}

TEST(Buffer, SwapMovesTheBlock) {
  Buffer full(100), empty;
  uint8_t* block = full.Data();
  block[3] = 9;
  full.Swap(empty);
  EXPECT_EQ(empty.Data(), block);
  EXPECT_EQ(empty.Size(), 100);
  EXPECT_EQ(empty.Capacity(), 128);
  EXPECT_EQ(full.Data(), nullptr);
  EXPECT_EQ(full.Size(), 0);
  empty.Swap(empty);
  EXPECT_EQ(empty.Data(), block);
  EXPECT_EQ(empty.Data()[3], 9);
  EXPECT_EQ(empty.Size(), 100);
}

}  // namespace
