// Memory streams: clamped positions and reads that never overrun.
#include "foundation/memory_stream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Ten bytes, with the trailing null never counted: every stream below is built over length 10, so
// that null is never read.
const char kTen[] = "0123456789";

// Positions clamp to the data; targets compare unsigned, so anything that
// would land before the start lands at the end instead.
TEST(MemoryIn, PositionsClampToTheData) {
  // Each row holds a start position, the operation, its argument and the position expected after
  // it.
  struct Case {
    int32_t from;
    enum { Seek, Skip } op;
    int32_t value;
    int32_t position;
  };
  const Case cases[] = {
      {0, Case::Seek, 4, 4},     {0, Case::Seek, 10, 10},  {0, Case::Seek, 11, 10},
      {5, Case::Seek, -1, 10},   {0, Case::Seek, INT_MIN, 10},
      {3, Case::Skip, -2, 1},    {3, Case::Skip, -3, 0},   {3, Case::Skip, -5, 10},
      {3, Case::Skip, 100, 10},  {3, Case::Skip, 7, 10},   {3, Case::Skip, INT_MAX, 10},
  };
  // Each row gets a fresh stream, so a clamp in one row cannot carry into the next.
  for (const Case& c : cases) {
    memory_in in(kTen, 10);
    in.seek(c.from);
    if (c.op == Case::Seek) in.seek(c.value); else in.skip(c.value);
    EXPECT_EQ(in.tell(), c.position) << "from " << c.from << (c.op == Case::Seek ? " seek " : " skip ") << c.value;
    EXPECT_EQ(in.rest(), 10 - c.position);
  }
}

TEST(MemoryIn, ReadStopsAtTheEnd) {
  memory_in in(kTen, 10);
  in.seek(4);
  char buf[100];
  // From position 4 only six of the ten bytes remain, so a request for 100 returns 6 and leaves
  // the position at the end.
  EXPECT_EQ(in.read(buf, 100), 6);
  EXPECT_EQ(std::string(buf, 6), "456789");
  EXPECT_EQ(in.tell(), 10);
  EXPECT_EQ(in.rest(), 0);
  EXPECT_EQ(in.read(buf, 100), 0);
  EXPECT_STREQ(in.name(), "");
  EXPECT_EQ(in.size(), 10);
}

// A count taken from a damaged file must never overrun the caller's buffer.
TEST(MemoryStreams, NegativeCountReadsNothing) {
  // The filler bytes show that a refused read writes nothing into the caller's buffer.
  char buf[4] = {'k', 'k', 'k', 'k'};
  memory_in in(kTen, 10);
  in.seek(2);
  EXPECT_EQ(in.read(buf, -1), 0);
  EXPECT_EQ(in.read(buf, INT_MIN), 0);
  EXPECT_EQ(in.tell(), 2);
  buffer_io io;
  io.write(kTen, 10);
  io.seek(2);
  EXPECT_EQ(io.read(buf, -1), 0);
  EXPECT_EQ(io.write(kTen, -1), 0);
  EXPECT_EQ(io.tell(), 2);
  EXPECT_EQ(io.size(), 10);
  EXPECT_EQ(std::string(buf, 4), "kkkk");
}

TEST(MemoryIn, TwoStreamsOverOneBlockKeepTheirOwnPositions) {
  std::string block = kTen;
  {
    // Both streams read the same block, each with its own position; leaving the scope destroys
    // them before the block is checked.
    memory_in a(block.data(), 10), b(block.data(), 10);
    char x[3], y[2];
    a.read(x, 3);
    b.read(y, 2);
    EXPECT_EQ(std::string(x, 3), "012");
    EXPECT_EQ(std::string(y, 2), "01");
    EXPECT_EQ(a.tell(), 3);
    EXPECT_EQ(b.tell(), 2);
  }
  EXPECT_EQ(block, kTen) << "the block is not the streams' to free or change";
}

TEST(BufferIo, WritesGrowAndOverwriteAtThePosition) {
  buffer_io io;
  EXPECT_EQ(io.size(), 0);
  EXPECT_EQ(io.write("abcde", 5), 5);
  EXPECT_EQ(io.size(), 5);
  EXPECT_EQ(io.tell(), 5);
  io.seek(2);
  // Writing ten bytes at position 2 of five overwrites three and appends seven, so the size
  // becomes 2 + 10 = 12.
  EXPECT_EQ(io.write("0123456789", 10), 10);
  EXPECT_EQ(io.size(), 12);
  EXPECT_EQ(io.tell(), 12);
  io.seek(0);
  char buf[20];
  EXPECT_EQ(io.read(buf, 20), 12);
  EXPECT_EQ(std::string(buf, 12), "ab0123456789");
  // A write inside the data leaves the bytes after it alone.
  io.seek(1);
  io.write("X", 1);
  io.seek(0);
  io.read(buf, 20);
  EXPECT_EQ(std::string(buf, 12), "aX0123456789");
}

TEST(BufferIo, PositionsClampToTheVector) {
  buffer_io io;
  io.write(kTen, 10);
  io.seek(3);
  // The target 3 - 5 compares as a huge unsigned value, so the position clamps to the end, 10, as
  // it does in memory_in.
  io.skip(-5);
  EXPECT_EQ(io.tell(), 10);
  io.seek(-1);
  EXPECT_EQ(io.tell(), 10);
  io.seek(3);
  // The target 3 - 2 = 1 stays inside the data, leaving 9 bytes to read.
  io.skip(-2);
  EXPECT_EQ(io.tell(), 1);
  EXPECT_EQ(io.rest(), 9);
}

}  // namespace
