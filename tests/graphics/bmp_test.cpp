// The BMP reader: row order, padding, depths and damaged files.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "graphics/image.h"
#include "graphics/image_readers.h"
#include "tests/graphics/fixtures.h"
#include "tests/graphics/load_helpers.h"
#include "tests/support/log_lines.h"

using test::le16;
using test::le32;
using test::pixel;

namespace {

struct bmp_file {
  int bits = 24;
  int32_t width = 1, height = 1;
  uint32_t info_size = 40, compression = 0, colors = 0;
  uint16_t planes = 1;
  std::string palette;  // straight after the information header
  std::string gap;      // between the palette and the pixels
  std::string pixels;   // the stored rows as they are in the file
};

std::string make_bmp(const bmp_file& b) {
  uint32_t off_bits = static_cast<uint32_t>(54 + b.palette.size() + b.gap.size());
  std::string file = "BM" + le32(off_bits + uint32_t(b.pixels.size())) + le16(0) + le16(0) + le32(off_bits);
  file += le32(b.info_size) + le32(uint32_t(b.width)) + le32(uint32_t(b.height)) + le16(b.planes) +
          le16(uint16_t(b.bits)) + le32(b.compression) + le32(0) + le32(2835) + le32(2835) + le32(b.colors) +
          le32(0);
  return file + b.palette + b.gap + b.pixels;
}

Frames load_bmp(const std::string& file) { return test::load_bytes(file, "b.bmp"); }

std::string bgr(uint32_t rgb) { return {char(rgb), char(rgb >> 8), char(rgb >> 16)}; }

}  // namespace

TEST(BmpReader, BottomUpAndTopDownRowsWithTheirPadding) {
  // 3 x 2 at 24 bits: stored rows of 9 pixel bytes and 3 padding bytes.
  std::string row_a = bgr(0x010203) + bgr(0x040506) + bgr(0x070809) + "pad";
  std::string row_b = bgr(0x0A0B0C) + bgr(0x0D0E0F) + bgr(0x101112) + "PAD";
  for (int32_t height : {2, -2}) {
    bmp_file b;
    b.width = 3;
    b.height = height;
    b.pixels = row_a + row_b;
    Frames frames = load_bmp(make_bmp(b));
    ASSERT_EQ(frames.size(), 1u);
    const Frame& f = frames[0];
    ASSERT_EQ(f.Width(), 3);
    ASSERT_EQ(f.Height(), 2);
    EXPECT_FALSE(f.alpha);
    EXPECT_EQ(f.x + f.y + f.delay, 0);
    int first = height > 0 ? 1 : 0;  // the image row that stored row a lands in
    EXPECT_EQ(pixel(f, 0, first), 0xFF010203u) << height;
    EXPECT_EQ(pixel(f, 2, first), 0xFF070809u) << height;
    EXPECT_EQ(pixel(f, 0, 1 - first), 0xFF0A0B0Cu) << height;
    EXPECT_EQ(pixel(f, 2, 1 - first), 0xFF101112u) << height;
  }
}

TEST(BmpReader, RowsOfEveryDepthArePaddedToFourBytes) {
  // Width 5: 8 bytes per stored row at 8 bits, 16 at 24 bits, 20 at 32 bits.
  struct Case {
    int bits;
    std::string row0, row1;  // bottom row first
    uint32_t last_of_top;
  };
  std::string palette;
  for (int i = 0; i < 256; ++i) palette += std::string{char(i), char(i), char(i), char(0x55)};
  const Case cases[] = {
      {8, std::string("\1\2\3\4\5", 5) + "pad", std::string("\6\7\x08\x09\x0A", 5) + "PAD", 0xFF0A0A0A},
      {24, bgr(1) + bgr(2) + bgr(3) + bgr(4) + bgr(5) + "p", bgr(6) + bgr(7) + bgr(8) + bgr(9) + bgr(10) + "P",
       0xFF00000A},
      {32, std::string(16, '\1') + "\1\2\3\4", std::string(16, '\2') + "\5\6\7\x08", 0x08070605},
  };
  for (const Case& c : cases) {
    bmp_file b;
    b.bits = c.bits;
    b.width = 5;
    b.height = 2;
    if (c.bits == 8) b.palette = palette;
    b.pixels = c.row0 + c.row1;
    Frames frames = load_bmp(make_bmp(b));
    ASSERT_EQ(frames[0].Width(), 5) << c.bits;
    EXPECT_EQ(pixel(frames[0], 4, 0), c.last_of_top) << c.bits;
    EXPECT_EQ(frames[0].alpha, c.bits == 32) << c.bits;
  }
}

TEST(BmpReader, PaletteEntriesAreOpaqueAndIndexesPastThePaletteStayInside) {
  struct Case {
    uint32_t colors;
    int entries;  // entries stored in the file
  };
  for (Case c : {Case{0, 256}, Case{2, 2}, Case{0xFFFFFFFF, 256}}) {
    bmp_file b;
    b.bits = 8;
    b.width = 4;
    b.colors = c.colors;
    for (int i = 0; i < c.entries; ++i) b.palette += std::string{char(i), char(0x10), char(0x20), '\0'};
    b.pixels = std::string("\0\1\5\xFF", 4);
    Frames frames = load_bmp(make_bmp(b));
    const Frame& f = frames[0];
    EXPECT_FALSE(f.alpha);
    EXPECT_EQ(pixel(f, 0, 0), 0xFF201000u) << c.colors;
    EXPECT_EQ(pixel(f, 1, 0), 0xFF201001u) << c.colors;
    // With two entries, indexes 5 and 255 are outside: opaque black.
    EXPECT_EQ(pixel(f, 2, 0), c.entries == 2 ? 0xFF000000u : 0xFF201005u) << c.colors;
    EXPECT_EQ(pixel(f, 3, 0), c.entries == 2 ? 0xFF000000u : 0xFF2010FFu) << c.colors;
  }
}

TEST(BmpReader, ThirtyTwoBitsKeepTheFourthByteAsAlpha) {
  bmp_file b;
  b.bits = 32;
  b.width = 2;
  b.pixels = std::string("\1\2\3\x80\4\5\6\0", 8);
  Frames frames = load_bmp(make_bmp(b));
  EXPECT_TRUE(frames[0].alpha);
  EXPECT_EQ(pixel(frames[0], 0, 0), 0x80030201u);
  EXPECT_EQ(pixel(frames[0], 1, 0), 0x00060504u);
}

TEST(BmpReader, PixelDataIsFoundThroughTheOffset) {
  bmp_file b;
  b.bits = 8;
  b.width = 1;
  b.colors = 1;
  b.palette = std::string("\1\2\3\0", 4);
  b.gap = std::string(10, '\7');
  b.pixels = std::string(4, '\0');
  EXPECT_EQ(pixel(load_bmp(make_bmp(b))[0], 0, 0), 0xFF030201u);
}

TEST(BmpReader, AZeroWidthOrHeightGivesOneFrameWithoutPixels) {
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {0, 0}}) {
    bmp_file b;
    b.width = w;
    b.height = h;
    Frames frames = load_bmp(make_bmp(b));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Data(), nullptr);
  }
}

TEST(BmpReader, ACutFileLoadsSilentlyFromWhatTheRowBufferHeld) {
  // 2 x 3 at 24 bits, stored rows of 8 bytes: the bottom row whole, three
  // bytes of the middle one, nothing of the top one.
  bmp_file b;
  b.width = 2;
  b.height = 3;
  b.pixels = bgr(0x010203) + bgr(0x040506) + "pp" + bgr(0x0A0B0C);
  Frames frames = load_bmp(make_bmp(b));
  const Frame& f = frames[0];
  EXPECT_EQ(pixel(f, 0, 2), 0xFF010203u);
  EXPECT_EQ(pixel(f, 1, 2), 0xFF040506u);
  EXPECT_EQ(pixel(f, 0, 1), 0xFF0A0B0Cu);  // this row's three bytes
  EXPECT_EQ(pixel(f, 1, 1), 0xFF040506u);  // then the row before
  EXPECT_EQ(pixel(f, 0, 0), 0xFF0A0B0Cu);  // nothing read: the buffer again
  EXPECT_EQ(pixel(f, 1, 0), 0xFF040506u);

  // At 32 bits rows go straight into the image: what is missing stays 0.
  b.bits = 32;
  b.pixels = std::string(8, '\x11') + std::string(2, '\x22');
  Frames cut = load_bmp(make_bmp(b));
  const Frame& g = cut[0];
  EXPECT_EQ(pixel(g, 1, 2), 0x11111111u);
  EXPECT_EQ(pixel(g, 0, 1), 0x00002222u);
  EXPECT_EQ(pixel(g, 1, 0), 0u);
  EXPECT_TRUE(test::logged_messages().empty());
}

TEST(BmpReader, HeadersItCannotReadAreRefusedWithTheirMessage) {
  struct Case {
    const char* what;
    bmp_file file;
    const char* message;
  };
  auto with = [](auto change) {
    bmp_file b;
    b.pixels = std::string(4, '\0');
    change(b);
    return b;
  };
  const Case cases[] = {
      {"16 bits", with([](bmp_file& b) { b.bits = 16; }), "unsupported bpp 16 (read are 8, 24 and 32 bits)"},
      {"4 bits", with([](bmp_file& b) { b.bits = 4; }), "unsupported bpp 4 (read are 8, 24 and 32 bits)"},
      {"bit fields", with([](bmp_file& b) { b.compression = 3; }), "'bi.biCompression' must be BI_RGB"},
      {"RLE", with([](bmp_file& b) { b.compression = 1; }), "'bi.biCompression' must be BI_RGB"},
      {"124-byte header", with([](bmp_file& b) { b.info_size = 124; }),
       "'bi.biSize' must be sizeof(BITMAPINFOHEADER)"},
      {"two planes", with([](bmp_file& b) { b.planes = 2; }), "'bi.biPlanes' must be 1"},
      // Sizes that would read or allocate outside what the file holds.
      {"negative width", with([](bmp_file& b) { b.width = -3; }), "invalid bitmap size"},
      {"INT_MIN height", with([](bmp_file& b) { b.height = INT32_MIN; }), "invalid bitmap size"},
      {"huge", with([](bmp_file& b) { b.width = b.height = 30000; }), "invalid bitmap size"},
      {"huge top-down", with([](bmp_file& b) { b.width = 100000, b.height = -20000; }), "invalid bitmap size"},
      {"huge 32 bits", with([](bmp_file& b) { b.bits = 32, b.width = INT32_MAX, b.height = INT32_MAX; }),
       "invalid bitmap size"},
  };
  for (const Case& c : cases) {
    std::remove("ERROR.txt");
    EXPECT_THROW(load_bmp(make_bmp(c.file)), std::runtime_error) << c.what;
    EXPECT_EQ(test::logged_messages(), (std::vector<std::string>{c.message, "load error: b.bmp[54]"}))
        << c.what;
  }

  // The type test is the reader's own, for callers that skip the format test.
  test::bytes_in in("XM" + std::string(60, '\0'));
  Frames frames;
  try {
    load_bmp(frames, in);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "'bf.bfType' must be 0x4D42");
  }
}
