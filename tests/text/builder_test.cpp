// The glyph builder: its settings, drawing into an image, and what the
// script class "Glyph" relies on.
#include "text/glyph_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "graphics/blit.h"
#include "tests/support/fake_font.h"

namespace {

using test::FakeFontEngine;

// Each test gets the fake engine installed for its own lifetime; members are destroyed in reverse
// order, so builder and installed go before engine. A break gives line height 20 (see
// BreakCharacterIsSignExtended), and glyphs without their own outline get the fallback, whose
// advance is 10.
struct BuilderTest : testing::Test {
  FakeFontEngine engine;
  test::ScopedFontEngine installed{&engine};
  GlyphBuilder builder;

  BuilderTest() {
    engine.metrics = {20, 16};
    // Full-width: a 2 x 2 fully covered box at (1, -12) from the pen, advance 10.
    engine.fallback = FakeFontEngine::block(16, 16, 8, 96, 80);
    // The space draws nothing, and three spaces move the pen 15, so its advance is 5.
    engine.outlines[' '] = FakeFontEngine::blank(40);
  }

  // Reads a 4-byte pixel, row by row, with Width() pixels to a row.
  static uint32_t pixel(const Image& image, int x, int y) {
    return reinterpret_cast<const uint32_t*>(image.Data())[y * image.Width() + x];
  }
  static Image canvas(uint32_t colour) {
    Image image;
    image.Create(4, 60, 40);
    fill_image(image, colour);
    return image;
  }
};

// Setting the pen through the copy shows in the original, so copies must refer to the same layout,
// not their own.
TEST_F(BuilderTest, CopiesShareOneLayout) {
  GlyphBuilder copy = builder;
  copy.SetPosX(33);
  EXPECT_EQ(builder.GetPosX(), 33);
}

TEST_F(BuilderTest, FontIsMadeAnewOnlyWhenFaceSizeOrDirectionChange) {
  auto use = [&] { builder.Add("あ"); };
  use();
  builder.SetVert(true);
  use();
  builder.SetVert(true);
  use();
  builder.SetSize(-24);
  use();
  builder.SetSize(-24);
  builder.SetFace("ＭＳ 明朝");
  use();
  builder.SetFace("ＭＳ 明朝");
  builder.SetBold(true);  // the smear: the font stays
  use();
  // Fonts were made on the first use and after the direction, size and face changes; the repeated
  // settings and bold made none.
  ASSERT_EQ(engine.created, 4);
  EXPECT_EQ(engine.descriptions[1].escapement, 2700);
  EXPECT_EQ(engine.descriptions[1].orientation, 2700);
  EXPECT_EQ(engine.descriptions[2].height, -24);
  EXPECT_EQ(engine.descriptions[3].char_set, 1);
  // After the face change, weight is still 0: bold is not passed to the font as weight.
  EXPECT_EQ(engine.descriptions[3].weight, 0);
  builder.SetVert(false);
  use();
  EXPECT_EQ(engine.created, 5);
  EXPECT_EQ(engine.descriptions[4].escapement, 0);
}

TEST_F(BuilderTest, TwoDrawsWithoutResetContinueOneLine) {
  Image image = canvas(0xFFFFFFFF);
  builder.Draw(image, 5, 0, "あい");
  // Two full-width advances of 10 give 20; the next Draw goes on from there to 30.
  EXPECT_EQ(builder.GetPosX(), 20);
  builder.Draw(image, 5, 0, "う");
  EXPECT_EQ(builder.GetPosX(), 30);
  // Each glyph is 2 x 2 at (pen + 1, baseline 16 - 12) from the origin (5, 0).
  for (int pen : {0, 10, 20}) {
    // Default text is opaque black; pen + 3 is past the 2-pixel box, so it stays white.
    EXPECT_EQ(pixel(image, 5 + pen + 1, 4), 0xFF000000u) << pen;
    EXPECT_EQ(pixel(image, 5 + pen + 3, 4), 0xFFFFFFFFu) << pen;
  }
}

TEST_F(BuilderTest, EdgedDrawingPutsTheOutlineUnderTheText) {
  Image image = canvas(0xFF808080);
  builder.SetColor(0xFFFFFF);
  builder.DrawEdged(image, 0, 0, "あ", 0);
  // Text at (1..2, 4..5); its black edge one pixel round it, without corners.
  EXPECT_EQ(pixel(image, 1, 4), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(image, 2, 5), 0xFFFFFFFFu);
  // The black edge lies one pixel outside the white text on each side, and the corner (0, 3) keeps
  // the grey.
  EXPECT_EQ(pixel(image, 0, 4), 0xFF000000u);
  EXPECT_EQ(pixel(image, 3, 5), 0xFF000000u);
  EXPECT_EQ(pixel(image, 1, 3), 0xFF000000u);
  EXPECT_EQ(pixel(image, 2, 6), 0xFF000000u);
  EXPECT_EQ(pixel(image, 0, 3), 0xFF808080u);
  std::vector<Sprite> edges;
  builder.GetEdgeSprites(edges, 0);
  ASSERT_EQ(edges.size(), 1u);
  // The 2-pixel glyph plus one pixel on each side makes 4.
  EXPECT_EQ(edges[0].Width(), 4);
}

TEST_F(BuilderTest, BreakCharacterIsSignExtended) {
  builder.SetBreakChar('/');
  builder.Add("あ/い");
  // '/' ends the line: Y moves by one line height of 20, and X restarts with い at 10.
  EXPECT_EQ(builder.GetPosY(), 20);
  EXPECT_EQ(builder.GetPosX(), 10);
  builder.Reset();
  builder.SetBreakChar(static_cast<char>(200));
  builder.Add("あ\xC8い");  // the half-width katakana 0xC8 is a character like any other
  EXPECT_EQ(builder.GetPosY(), 0);
  EXPECT_EQ(builder.GetPosX(), 30);
}

TEST_F(BuilderTest, SpacesDrawNothingButMoveThePen) {
  Image image = canvas(0xFF102030);
  Image before;
  before.Copy(image);
  builder.Draw(image, "   ");
  EXPECT_EQ(builder.GetPosX(), 15);
  EXPECT_EQ(0, std::memcmp(image.Data(), before.Data(), image.Size()));
}

TEST_F(BuilderTest, BreakMovesByTheLastLineAndLeavesThePendingLine) {
  builder.Break();
  // With no finished line, Break leaves Y where it is.
  EXPECT_EQ(builder.GetPosY(), 0);  // no line finished yet
  builder.SetLineSpan(2);
  builder.Add("あ\nい");
  builder.Break();
  EXPECT_EQ(builder.GetPosX(), 0);
  // Each step is height 20 plus span 2, so the line feed and Break give 22 + 22 = 44. い stays
  // pending and still yields a sprite.
  EXPECT_EQ(builder.GetPosY(), 44);
  std::vector<Sprite> sprites;
  builder.GetSprites(sprites);
  EXPECT_EQ(sprites.size(), 2u);
}

// Settings at the ends of the integer range: the pen stops at the range's
// end instead of overflowing, and the glyphs are still built.
TEST_F(BuilderTest, ExtremeSpansAndPositionsStopAtTheEndsOfTheRange) {
  builder.SetLineSpan(INT32_MIN);
  builder.Add("あ\nい");
  builder.Break();
  builder.Break();
  // The second Break would pass INT32_MIN and is held there.
  EXPECT_EQ(builder.GetPosY(), INT32_MIN);
  builder.Reset();
  builder.SetLineSpan(INT32_MAX);
  builder.Add("あ\nい");
  builder.Break();
  EXPECT_EQ(builder.GetPosY(), INT32_MAX);
  // Every direction and wrap setting, with the pen at both ends of the range, still yields one
  // sprite and one edge per character.
  for (const bool vertical : {false, true})
    for (const int32_t width : {0, 100}) {
      SCOPED_TRACE(testing::Message() << "vertical " << vertical << ", line width " << width);
      GlyphBuilder far;
      far.SetVert(vertical);
      far.SetLineWidth(width);
      for (const int32_t end : {INT32_MAX, INT32_MIN}) {
        far.Reset();
        far.SetPosX(end);
        far.SetPosY(end);
        far.Add("あいう");
        std::vector<Sprite> sprites, edges;
        far.GetSprites(sprites);
        far.GetEdgeSprites(edges, 0);
        EXPECT_EQ(sprites.size(), 3u);
        EXPECT_EQ(edges.size(), 3u);
      }
    }
}

TEST_F(BuilderTest, AFailingCharacterDrawsNothingAndKeepsTheGlyphsBeforeIt) {
  Image image = canvas(0xFFFFFFFF);
  Image before;
  before.Copy(image);
  // Only the character with failing_code fails; あ before it succeeds.
  engine.outline_error = 5;
  engine.failing_code = 0x82A2;  // い
  EXPECT_THROW(builder.Draw(image, "あい"), std::runtime_error);
  // The throw leaves the image untouched, even though あ had been laid out.
  EXPECT_EQ(0, std::memcmp(image.Data(), before.Data(), image.Size()));
  engine.outline_error = 0;
  std::vector<Sprite> sprites;
  builder.GetSprites(sprites);
  EXPECT_EQ(sprites.size(), 1u);
}

TEST_F(BuilderTest, SettersReachTheLayout) {
  builder.SetLineWidth(20);
  builder.SetPosX(3);
  builder.SetPosY(7);
  builder.SetColor(0x010203);
  builder.Add("あい");  // 3 + 20 > 20: the second wraps
  // After the wrap, Y is 7 + 20 = 27, and X is 10 because い starts the new line at 0.
  EXPECT_EQ(builder.GetPosY(), 27);
  EXPECT_EQ(builder.GetPosX(), 10);
  std::vector<Sprite> sprites;
  builder.GetSprites(sprites);
  // The colour is given 0xFF alpha.
  EXPECT_EQ(*reinterpret_cast<const uint32_t*>(sprites[0].Data()), 0xFF010203u);
  builder.SetBold(true);
  // Clear drops the glyphs but keeps bold, so う is drawn wider.
  builder.Clear();
  builder.Add("う");
  sprites.clear();
  builder.GetSprites(sprites);
  EXPECT_EQ(sprites[0].Width(), 3);  // b = 20 / 50 + 1
}

}  // namespace
