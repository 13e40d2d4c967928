// The FreeType + fontconfig engine: which face a description finds, cell
// metrics from the OS/2 table, and glyph bitmaps exact to the pixel on a
// font of squares made by the test.
#include "platform/freetype/freetype_font.h"

#include <gtest/gtest.h>

#include "tests/platform/font_description.h"
#include "tests/support/square_font_fixture.h"

using test::described;

namespace {

std::unique_ptr<FontFace> realise(const LogFont& d) {
  int32_t error = 0;
  auto face = freetype_font_engine().Create(d, error);
  EXPECT_TRUE(face) << error;
  return face;
}

bool bit(const GlyphOutline& g, uint32_t x, uint32_t y) {
  return g.bits[y * g.stride + x / 8] & (0x80 >> (x % 8));
}

int set_bits(const GlyphOutline& g) {
  int count = 0;
  for (uint32_t y = 0; y < g.black_box_y; ++y)
    for (uint32_t x = 0; x < g.black_box_x; ++x) count += bit(g, x, y);
  return count;
}

using SquareFont = test::SquareFontSuite;

TEST_F(SquareFont, ItsFaceIsFoundByName) {
  FontMatch match;
  ASSERT_TRUE(match_font(described("TaviSquares"), match));
  EXPECT_EQ(match.family, "TaviSquares");
}

TEST_F(SquareFont, CellMetricsComeFromTheWinAscentAndDescent) {
  struct Case {
    int32_t height, cell, ascent;
  } cases[] = {
      {-16, 16, 14},  // em 16: 112 and 16 of 128 units
      {0, 16, 14},    // the default em is 16
      {32, 32, 28},   // a cell of 32: its ascent in proportion
      {-20, 21, 18},  // 17.5 and 2.5 round to 18 and 3: the cell is their sum
  };
  for (const Case& c : cases) {
    auto face = realise(described("TaviSquares", c.height));
    EXPECT_EQ(face->Metrics().height, c.cell) << c.height;
    EXPECT_EQ(face->Metrics().ascent, c.ascent) << c.height;
  }
}

TEST_F(SquareFont, BitmapsAtEightTimesTheSizeAreTheSquaresExactly) {
  auto face = realise(described("TaviSquares", -16));
  struct Case {
    int32_t code;
    uint32_t w, h;
    int32_t origin_x, origin_y;
  } cases[] = {{'A', 64, 64, 0, 64}, {'B', 60, 60, 0, 60}, {'C', 16, 56, 8, 40}, {'D', 3, 3, 0, 3}};
  for (const Case& c : cases) {
    GlyphOutline g;
    ASSERT_EQ(face->Outline(c.code, 8, g), 0);
    EXPECT_EQ(g.black_box_x, c.w) << char(c.code);
    EXPECT_EQ(g.black_box_y, c.h) << char(c.code);
    EXPECT_EQ(g.origin_x, c.origin_x) << char(c.code);
    EXPECT_EQ(g.origin_y, c.origin_y) << char(c.code);
    EXPECT_EQ(g.cell_inc_x, 128) << char(c.code);
    EXPECT_EQ(g.cell_inc_y, 0);
    EXPECT_EQ(g.stride % 4, 0);
    EXPECT_EQ(set_bits(g), int(c.w * c.h)) << char(c.code);
  }
  GlyphOutline space;
  ASSERT_EQ(face->Outline(' ', 8, space), 0);
  EXPECT_EQ(space.black_box_x, 0u);
  EXPECT_EQ(space.cell_inc_x, 64);
}

TEST_F(SquareFont, VerticalTextTurnsEachBitmapAQuarterClockwise) {
  auto face = realise(described("TaviSquares", -16, kVerticalEscapement));
  GlyphOutline g;
  ASSERT_EQ(face->Outline('C', 8, g), 0);
  // The box 16 x 56 at (8, 40) lies across the column: its top now faces right.
  EXPECT_EQ(g.black_box_x, 56u);
  EXPECT_EQ(g.black_box_y, 16u);
  EXPECT_EQ(g.origin_x, 40 - 56);
  EXPECT_EQ(g.origin_y, -8);
  EXPECT_EQ(g.cell_inc_x, 0);
  EXPECT_EQ(g.cell_inc_y, 128);

  // "F": a left bar (columns 0-7) and a roof (rows 0-7) of a 32 x 32 box.
  ASSERT_EQ(face->Outline('F', 8, g), 0);
  ASSERT_EQ(g.black_box_x, 32u);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      bool bar_now_on_top = y < 8, roof_now_on_the_right = x >= 24;
      EXPECT_EQ(bit(g, x, y), bar_now_on_top || roof_now_on_the_right) << x << "," << y;
    }
}

TEST(FontLookup, WindowsJapaneseFacesResolveThroughTheAliasTable) {
  EXPECT_STREQ(font_alias("ＭＳ ゴシック"), "IPAGothic");
  EXPECT_STREQ(font_alias("ＭＳ Ｐゴシック"), "IPAPGothic");
  EXPECT_STREQ(font_alias("ＭＳ 明朝"), "IPAMincho");
  EXPECT_STREQ(font_alias("ＭＳ Ｐ明朝"), "IPAPMincho");
  EXPECT_STREQ(font_alias("ms pgothic"), "IPAPGothic");
  EXPECT_EQ(font_alias("ＭＳ ピシック"), nullptr);  // "ゴ" and "ピ" differ only in a trail byte's case
  EXPECT_EQ(font_alias("Arial"), nullptr);

  struct Case {
    const char* face;
    const char* family;
  } cases[] = {
      {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ Ｐゴシック", "IPAPGothic"},
      {"ＭＳ 明朝", "IPAMincho"},     {"@ＭＳ 明朝", "IPAMincho"},
      {"", "IPAGothic"},               {"IPAPMincho", "IPAPMincho"},
  };
  for (const Case& c : cases) {
    FontMatch match;
    ASSERT_TRUE(match_font(described(c.face), match)) << c.face;
    EXPECT_EQ(match.family, c.family) << c.face;
  }
}

TEST(FontLookup, AnUnsetOrUnknownFaceShowsJapanese) {
  for (const char* face : {"", "No Such Face", "DejaVu Serif Condensed Bold Obliq"}) {
    auto realised = realise(described(face, -24));
    GlyphOutline g;
    ASSERT_EQ(realised->Outline(0x82A0 /* あ */, 8, g), 0) << face;
    EXPECT_GT(g.black_box_x, 100u) << face;
    EXPECT_GT(set_bits(g), 1000) << face;
  }
}

}  // namespace
