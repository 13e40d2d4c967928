// Little-endian helpers at any alignment, and stream numbers.
#include "foundation/little_endian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/memory_stream.h"
#include "foundation/stream.h"

namespace {

// Stored formats put the low byte first whatever the machine does, and the
// helpers read from any address.
TEST(LittleEndian, BytesGoLowFirstAtAnyAlignment) {
  uint8_t bytes[9] = {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ(load_le16(bytes + 1), 0x0201u);
  EXPECT_EQ(load_le32(bytes + 1), 0x04030201u);
  EXPECT_EQ(load_le64(bytes + 1), 0x0807060504030201ull);

  uint8_t out[9] = {};
  store_le16(out + 1, 0xA1B2);
  EXPECT_EQ(out[1], 0xB2);
  EXPECT_EQ(out[2], 0xA1);
  store_le32(out + 1, 0xDEADBEEFu);
  EXPECT_EQ(load_le32(out + 1), 0xDEADBEEFu);
  EXPECT_EQ(out[1], 0xEF);
  store_le64(out + 1, 0x1122334455667788ull);
  EXPECT_EQ(out[1], 0x88);
  EXPECT_EQ(out[8], 0x11);
  EXPECT_EQ(out[0], 0);
}

TEST(LittleEndian, StreamNumbersRoundTripAndAShortReadLeavesTheValue) {
  buffer_io io;
  EXPECT_EQ(write_le32(io, 0x01020304u), 4);
  EXPECT_EQ(io.bytes(), (std::vector<uint8_t>{4, 3, 2, 1}));
  io.write("xy", 2);
  io.seek(0);
  uint32_t value = 0;
  EXPECT_TRUE(read_le32(io, value));
  EXPECT_EQ(value, 0x01020304u);
  EXPECT_FALSE(read_le32(io, value));
  EXPECT_EQ(value, 0x01020304u);
}

}  // namespace
