// The rasteriser's arithmetic on bitmaps the test gives: block coverage,
// metrics, bold, and the sprites made from a glyph.
#include "text/glyph_rasterizer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/log_lines.h"
#include "tests/support/fake_font.h"

namespace {

using test::FakeFontEngine;

// Reads Width × Height bytes, one per pixel, which is how the depth-1 coverage images compared in
// this file are laid out.
std::vector<int> values(const Image& image) {
  return std::vector<int>(image.Data(), image.Data() + image.Width() * image.Height());
}

// Builds a depth-1 image from rows of byte values; the width comes from the first row and the
// bytes are written one after another, so every row must have that length.
Image coverage_of(std::initializer_list<std::initializer_list<int>> rows) {
  Image image;
  image.Create(1, static_cast<int32_t>(rows.begin()->size()), static_cast<int32_t>(rows.size()));
  uint8_t* p = image.Data();
  for (auto& row : rows)
    for (int v : row) *p++ = static_cast<uint8_t>(v);
  return image;
}

// The engine is declared before installed, so it is built before ScopedFontEngine puts it in place
// and destroyed only after that is undone.
struct RasterizerTest : testing::Test {
  FakeFontEngine engine;
  test::ScopedFontEngine installed{&engine};
  GlyphRasterizer rasterizer;

  // The outline goes in as the engine's fallback, so it answers the code passed here whatever that
  // code is. bold is set on every call because one rasterizer is kept across a test's cases.
  Glyph rasterize(const GlyphOutline& outline, bool bold = false) {
    engine.fallback = outline;
    rasterizer.bold = bold;
    Glyph glyph;
    rasterizer.Rasterize(glyph, 0x82A0);
    return glyph;
  }
};

// Each set bit adds 4 to its block's byte, and a full block's 64 × 4 = 256 is held at 255. In the
// 9 × 9 case the bits spill into a second block column and row: 8 bits there give 32, and the
// single corner bit gives 4. With 71 columns the ninth block holds 7 × 8 = 56 bits, so 224.
TEST_F(RasterizerTest, EachEightByEightBlockCountsFourPerSetBit) {
  struct Case {
    const char* name;
    GlyphOutline outline;
    int width, height;
    std::vector<int> coverage;
  } cases[] = {
      {"full block", FakeFontEngine::block(8, 8, 0, 0, 0), 1, 1, {255}},
      {"16 bits", FakeFontEngine::block(8, 2, 0, 0, 0), 1, 1, {64}},
      {"16 bits spread", FakeFontEngine::block(2, 8, 0, 0, 0), 1, 1, {64}},
      {"9 x 9: partial column and row", FakeFontEngine::block(9, 9, 0, 0, 0), 2, 2, {255, 32, 32, 4}},
      {"one bit", FakeFontEngine::bitmap({"#"}, 0, 0, 0), 1, 1, {4}},
      {"checker", FakeFontEngine::bitmap({"#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#",
                                          "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#"}, 0, 0, 0),
       1, 1, {128}},
      // 80 columns: the counting runs eight block columns at a time and more.
      {"wide", FakeFontEngine::block(80, 8, 0, 0, 0), 10, 1, std::vector<int>(10, 255)},
      {"wide, last column partial", FakeFontEngine::block(71, 16, 0, 0, 0), 9, 2,
       {255, 255, 255, 255, 255, 255, 255, 255, 224, 255, 255, 255, 255, 255, 255, 255, 255, 224}},
  };
  for (const Case& c : cases) {
    Glyph glyph = rasterize(c.outline);
    EXPECT_EQ(glyph.coverage.Depth(), 1) << c.name;
    EXPECT_EQ(glyph.coverage.Width(), c.width) << c.name;
    EXPECT_EQ(glyph.coverage.Height(), c.height) << c.name;
    EXPECT_EQ(values(glyph.coverage), c.coverage) << c.name;
  }
}

TEST_F(RasterizerTest, MetricsAreDividedByEightTowardsZero) {
  engine.metrics = {24, 19};
  // 199 / 8 gives advance 24 and 71 / 8 gives origin_y 8, while -15 / 8 gives origin_x -1 rather
  // than -2. Height and ascent pass through from engine.metrics unchanged.
  Glyph glyph = rasterize(FakeFontEngine::block(8, 8, -15, 71, 199));
  EXPECT_EQ(glyph.height, 24);
  EXPECT_EQ(glyph.ascent, 19);
  EXPECT_EQ(glyph.advance, 24);
  EXPECT_EQ(glyph.origin_x, -1);
  EXPECT_EQ(glyph.origin_y, 8);
  GlyphOutline down = FakeFontEngine::block(8, 8, 0, -9, 0);
  down.cell_inc_y = 160;  // vertical fonts advance down the column
  // With cell_inc_y set, the advance is 160 / 8 = 20, and -9 / 8 gives origin_y -1.
  glyph = rasterize(down);
  EXPECT_EQ(glyph.advance, 20);
  EXPECT_EQ(glyph.origin_y, -1);
}

// A blank outline of advance 85 gives 85 / 8 = 10. Rasterize leaves the coverage at depth 0 and
// does not touch x or color, which are set beforehand to show this.
TEST_F(RasterizerTest, NoOutlineLeavesTheCoverageButGivesMetricsAndAdvance) {
  engine.metrics = {20, 16};
  Glyph glyph;
  glyph.x = 7;
  glyph.color = 0x123456;
  engine.fallback = FakeFontEngine::blank(85);
  rasterizer.Rasterize(glyph, ' ');
  EXPECT_EQ(glyph.coverage.Depth(), 0);
  EXPECT_EQ(glyph.height, 20);
  EXPECT_EQ(glyph.ascent, 16);
  EXPECT_EQ(glyph.advance, 10);
  EXPECT_EQ(glyph.x, 7);
  EXPECT_EQ(glyph.color, 0x123456u);
}

TEST_F(RasterizerTest, BoldWidensByHeightOverFiftyPlusOneAndSmearsRight) {
  // Coverage columns 255, 64, 128 (one block row).
  GlyphOutline outline = FakeFontEngine::bitmap(
      std::vector<std::string>(8, "########" "##......" "####...."), 0, 0, 0);
  // The bold widening b is tm_height / 50 + 1, so 24 and 49 give 1, 50 gives 2 and 100 gives 3.
  // The image grows by b columns, and each column becomes the saturated sum of itself and its b
  // left neighbours: 64 + 128 = 192, and 255 + 64 is held at 255.
  struct Case {
    int tm_height;
    std::vector<int> coverage;
  } cases[] = {
      {24, {255, 255, 192, 128}},            // b = 1: itself and its left neighbour
      {49, {255, 255, 192, 128}},            // still 1
      {50, {255, 255, 255, 192, 128}},       // b = 2
      {100, {255, 255, 255, 255, 192, 128}}, // b = 3
  };
  for (const Case& c : cases) {
    engine.metrics = {c.tm_height, c.tm_height * 4 / 5};
    Glyph glyph = rasterize(outline, true);
    EXPECT_EQ(glyph.coverage.Height(), 1);
    EXPECT_EQ(values(glyph.coverage), c.coverage) << c.tm_height;
  }
  engine.metrics = {24, 19};
  // Without bold the same three columns come back unwidened.
  EXPECT_EQ(values(rasterize(outline, false).coverage), (std::vector<int>{255, 64, 128}));
}

TEST_F(RasterizerTest, BoldSmearsAtMostEightColumns) {
  // b = 10 at tmHeight 450: the eleventh column back no longer counts.
  engine.metrics = {450, 400};
  GlyphOutline outline = FakeFontEngine::bitmap({"#"}, 0, 0, 0);  // coverage 4
  // With b = 10 the single column of 4 spreads over 11 columns. The source column and the eight
  // after it hold 4, and the last two, nine and ten columns away, stay 0.
  std::vector<int> coverage = values(rasterize(outline, true).coverage);
  ASSERT_EQ(coverage.size(), 11u);
  EXPECT_EQ(coverage, (std::vector<int>{4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0}));
}

TEST_F(RasterizerTest, FailuresAreWindowsErrorsWithTheRasterisersLabel) {
  // An engine error of 6 makes Rasterize throw and log the code as 0x00000006.
  engine.outline_error = 6;
  Glyph glyph;
  EXPECT_THROW(rasterizer.Rasterize(glyph, 'a'), std::runtime_error);
  engine.outline_error = 0;
  GlyphOutline short_bits = FakeFontEngine::block(8, 8, 0, 0, 0);
  // Eight bytes of bits are too few for the outline's 8 × 8 size, so the second call throws as
  // well.
  short_bits.bits.resize(8);
  engine.fallback = short_bits;
  EXPECT_THROW(rasterizer.Rasterize(glyph, 'a'), std::runtime_error);
  // Each throw logged one line, in call order. rfind at position 0 checks only how each line
  // starts.
  std::vector<std::string> lines = test::logged_messages();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("windows error: GlyphRasterizer::Rasterize[73] 0x00000006", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("windows error: GlyphRasterizer::Rasterize[92]", 0), 0u) << lines[1];
}

// The coverage byte becomes the alpha, and the colour's red, green and blue are kept while its own
// alpha is dropped: 128 gives 0x80123456 and 0 gives 0x00123456. An empty coverage leaves the
// sprite at depth 0.
TEST(GlyphSprites, ColourTakesTheCoverageAsStraightAlpha) {
  Sprite sprite;
  glyph_to_sprite(sprite, coverage_of({{128, 0}}), 0xFF123456);
  ASSERT_EQ(sprite.Depth(), 4);
  const uint32_t* pixels = reinterpret_cast<const uint32_t*>(sprite.Data());
  EXPECT_EQ(pixels[0], 0x80123456u);
  EXPECT_EQ(pixels[1], 0x00123456u);
  Sprite untouched;
  glyph_to_sprite(untouched, Image(), 0);
  EXPECT_EQ(untouched.Depth(), 0);
}

// The result is one pixel larger on every side, and diagonal neighbours do not count, so the
// corners stay 0. Two 200s side by side give 200 + 200, held at 255, in the middle row. An empty
// input leaves edge's buffer in place.
TEST(GlyphSprites, TheEdgeIsEachPixelPlusItsFourNeighboursSaturated) {
  Image edge;
  dilate_coverage(edge, coverage_of({{100}}));
  EXPECT_EQ(edge.Width(), 3);
  EXPECT_EQ(values(edge), (std::vector<int>{0, 100, 0, 100, 100, 100, 0, 100, 0}));
  dilate_coverage(edge, coverage_of({{200, 200}}));
  EXPECT_EQ(values(edge), (std::vector<int>{0, 200, 200, 0, 200, 255, 255, 200, 0, 200, 200, 0}));
  Image kept = edge;
  dilate_coverage(edge, Image());
  EXPECT_EQ(edge.Data(), kept.Data());
}

// Horizontally the sprite goes at x + origin_x = 32 and y - origin_y = 2, with alpha blending set.
TEST(GlyphSprites, PlacementHorizontalAndVertical) {
  Glyph glyph;
  glyph.x = 30, glyph.y = 16, glyph.origin_x = 2, glyph.origin_y = 14;
  Sprite sprite;
  place_glyph_sprite(sprite, glyph, false);
  EXPECT_TRUE(sprite.alpha);
  EXPECT_EQ(sprite.x, 32);
  EXPECT_EQ(sprite.y, 2);
  // Down the column, lines to the left: x = origin_x - y, y = x - origin_y.
  place_glyph_sprite(sprite, glyph, true);
  EXPECT_EQ(sprite.x, 2 - 16);
  EXPECT_EQ(sprite.y, 30 - 14);
}

}  // namespace
