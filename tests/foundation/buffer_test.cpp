// Buffer: capacities, zeroed and aligned blocks, bad sizes and reuse.
#include "foundation/buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <new>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/block_pool.h"
#include "foundation/memory_account.h"

namespace {

struct CountingAccount final : MemoryAccount {
  size_t room = 0;
  size_t held = 0;
  bool Charge(size_t bytes) override {
    if (held + bytes > room) return false;
    held += bytes;
    return true;
  }
  void Release(size_t bytes) override { held -= bytes; }
};

// Blocks taken inside a charge scope are charged by their capacity and given
// back however they go (freed, made again, swapped away, destroyed outside
// the scope); one that does not fit is refused as out of memory and the
// buffer is left empty; blocks taken outside any scope are not charged.
TEST(Buffer, BlocksInAChargeScopeAreChargedAndGivenBack) {
  CountingAccount account;
  account.room = 1 << 20;
  Buffer outside(1000);
  Buffer swapped;
  {
    Buffer a, b;
    {
      ChargeScope scope(&account);
      a.Create(100);
      EXPECT_EQ(account.held, 128u);
      a.Create(300 * 1024);  // the old block is given back first
      EXPECT_EQ(account.held, 300u * 1024);
      b.Create(600 * 1024);
      EXPECT_EQ(account.held, 900u * 1024);
      EXPECT_THROW(outside.Create(200 * 1024), std::bad_alloc);
      EXPECT_EQ(outside.Data(), nullptr);
      EXPECT_EQ(account.held, 900u * 1024);
      {
        ChargeScope none(nullptr);
        Buffer free_of_charge(200 * 1024);
        EXPECT_EQ(account.held, 900u * 1024);
      }
    }
    swapped.Swap(b);
    a.Free();
    EXPECT_EQ(account.held, 600u * 1024);
  }
  EXPECT_EQ(account.held, 600u * 1024);  // swapped holds b's block
  swapped.Free();
  EXPECT_EQ(account.held, 0u);
}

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

// Growing and shrinking across the heap/mapping boundary and back keeps the
// bytes; a large block freed and asked for again at the same size is handed
// out as it was left unless zeros are asked for; freeing null is nothing.
TEST(Buffer, PoolReallocKeepsContentsAcrossSizes) {
  const std::vector<size_t> steps = {1, 100, 256 * 1024 - 1, 256 * 1024, 3 * 1024 * 1024 + 1, 300 * 1024, 64, 5};
  uint8_t* block = nullptr;
  size_t size = 0;
  for (size_t next : steps) {
    auto* moved = static_cast<uint8_t*>(block_pool_realloc(nullptr, block, size, next));
    ASSERT_NE(moved, nullptr) << next;
    for (size_t i = 0; i < std::min(size, next); ++i) ASSERT_EQ(moved[i], uint8_t(i * 7)) << next << " at " << i;
    for (size_t i = 0; i < next; ++i) moved[i] = uint8_t(i * 7);
    block = moved;
    size = next;
  }
  EXPECT_EQ(block_pool_realloc(nullptr, block, size, 0), nullptr);
  EXPECT_EQ(block_pool_realloc(nullptr, nullptr, 123, 0), nullptr);

  const size_t large = 2 * 1024 * 1024 + 64;
  auto* first = static_cast<uint8_t*>(block_pool_realloc(nullptr, nullptr, 0, large));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % (2 * 1024 * 1024), 0u);
  std::memset(first, 0xA5, large);
  // Same capacity: the block stays where it is.
  EXPECT_EQ(block_pool_realloc(nullptr, first, large, large - 10), first);
  block_pool_realloc(nullptr, first, large - 10, 0);
  auto* again = static_cast<uint8_t*>(block_pool_realloc(nullptr, nullptr, 0, large));
  EXPECT_EQ(again, first);
  if (again == first) {
    EXPECT_EQ(again[large / 2], 0xA5);
  }
  block_pool_realloc(nullptr, again, large, 0);
  // Asked for zeros, a kept block and a small one come cleared, and so does
  // a Buffer of that size after them.
  for (size_t size : {large, size_t{1000}}) {
    auto* zeroed = static_cast<uint8_t*>(block_pool_realloc(nullptr, nullptr, kZeroedBlock, size));
    ASSERT_NE(zeroed, nullptr);
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(zeroed[i], 0) << size << " at " << i;
    std::memset(zeroed, 0xA5, size);
    block_pool_realloc(nullptr, zeroed, size, 0);
  }
  Buffer b(static_cast<int32_t>(large));
  for (int32_t i = 0; i < b.Capacity(); ++i) ASSERT_EQ(b.Data()[i], 0) << i;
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
