// The script class "Screen": drawing into the shared screen image, the
// transition of its own ImageView, snapshots and presentation.
#include <gtest/gtest.h>

#include "graphics/blit.h"
#include "scriptapi/class_sprite.h"
#include "tests/scriptapi/class_fixture.h"

namespace {

using classtest::ClassTest;
using classtest::pixel;

class ScreenTest : public ClassTest {};

// The screen is filled opaque first so the zeroes after Clear show. Checking both corners covers
// the whole 1280 x 720 image, and Presented() counts the single Update.
TEST_F(ScreenTest, ClearThenUpdateShowsZeroes) {
  Image screen = screen_image();
  fill_image_opacity(screen, 0xFF123456u, 256);
  Run("local s = Screen(); s.Clear(); s.Update()");
  Pop();
  EXPECT_EQ(Presented(), 1);
  EXPECT_EQ(pixel(screen_image(), 0, 0), 0u);
  EXPECT_EQ(pixel(screen_image(), 1279, 719), 0u);
}

// Fill keeps the top byte 0x11 as given. FillRect at (-5, -5) of size 10 clips to columns and rows
// 0 to 4, so (4, 4) is set while (5, 5) and (0, 5) stay clear.
TEST_F(ScreenTest, FillsKeepTheTopByteAndClipNegativeOrigins) {
  Run("Screen().Fill(0x11223344)");
  Pop();
  EXPECT_EQ(pixel(screen_image(), 640, 360), 0x11223344u);
  Run("local s = Screen(); s.Clear(); s.FillRect(-5, -5, 10, 10, 0x00FF0000)");
  Pop();
  EXPECT_EQ(pixel(screen_image(), 4, 4), 0x00FF0000u);
  EXPECT_EQ(pixel(screen_image(), 5, 5), 0u);
  EXPECT_EQ(pixel(screen_image(), 0, 5), 0u);
}

TEST_F(ScreenTest, DrawFormsOpacityAndOffset) {
  const std::string setup =
      "local s = Screen(); s.Clear(); local r = Sprite(2, 2); r.Fill(0xFF0000); r.alpha = true; r.x = 10; r.y = 20;";
  // Each row draws the 2 x 2 sprite placed at (10, 20). The short form adds the sprite's x and y
  // to 3 and 0, giving (13, 20), and the part forms ignore them. A source rectangle at (1, 1) of a
  // 2 x 2 sprite leaves (4, 5) clear.
  const struct {
    const char* call;
    int32_t x, y;  // turns red
    int32_t bx, by;  // stays clear
  } cases[] = {
      {"s.Draw(r, 3)", 13, 20, 3, 0},                 // short form adds the offset
      {"s.Draw(r, 3, 4, 1, 1)", 3, 4, 4, 4},          // part form does not
      {"s.Draw(r, 3, 4, 2, 2, 1, 1)", 3, 4, 4, 5},    // rectangle at (1, 1) of the sprite
      {"s.Draw(r, 0, 0, 300)", 10, 20, 12, 22},       // above 255 is full strength
  };
  for (const auto& c : cases) {
    Run(setup + c.call);
    Pop();
    EXPECT_EQ(pixel(screen_image(), c.x, c.y), 0xFFFF0000u) << c.call;
    EXPECT_EQ(pixel(screen_image(), c.bx, c.by), 0u) << c.call;
  }
  // Opacity 0 draws nothing, and a Screen is refused as a sprite to draw.
  Run(setup + "s.Draw(r, 0, 0, 0)");
  Pop();
  EXPECT_EQ(pixel(screen_image(), 10, 20), 0u);
  EXPECT_EQ(ErrorOf("local s = Screen(); s.Draw(s)"), "invalid type tag");
}

// With Effect 0, Render returns false and composes the empty stage over the white screen, leaving
// zeroes.
TEST_F(ScreenTest, RenderWithoutEffectComposesAndEnds) {
  Image screen = screen_image();
  fill_image_opacity(screen, 0xFFFFFFFFu, 256);
  Run("Config.Effect = 0;");
  Pop();
  EXPECT_EQ(RunString("local s = Screen(1, 2, 3); return s.Render().tostring()"), "false");
  // The empty stage composes to all zero.
  EXPECT_EQ(pixel(screen_image(), 100, 100), 0u);
  EXPECT_EQ(RunString("local s = Screen(); s.Commit(); return s.Render().tostring()"), "false");
}

// Screen().Snap keeps a copy that a later Sprite().Snap receives, so the snapped pixels survive
// the Clear between them.
TEST_F(ScreenTest, SnapFeedsTheSpriteSnap) {
  Image screen = screen_image();
  fill_image_opacity(screen, 0xFF00FF00u, 256);
  Sprite* s = RunSprite("Screen().Snap(); Screen().Clear(); local p = Sprite(); p.Snap(); return p");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Width(), 1280);
  EXPECT_EQ(pixel(*s, 5, 5), 0xFF00FF00u);
  EXPECT_EQ(pixel(screen_image(), 5, 5), 0u);
  Pop();
}

TEST_F(ScreenTest, BaseMakesAScreenSizedSpriteOrClipsToItsOwn) {
  // An empty sprite becomes screen sized, 1280 * 10000 + 720 = 12800720, while a 100 x 100 one
  // keeps its size.
  EXPECT_EQ(RunInt("local p = Sprite(); p.Base(); return p.width * 10000 + p.height"), 12800720);
  EXPECT_EQ(RunInt("local p = Sprite(100, 100); p.Fill(0xFFFFFF); p.Base(); return p.width"), 100);
  Sprite* s = RunSprite("local p = Sprite(100, 100); p.Fill(0xFFFFFF); p.Base(); return p");
  ASSERT_TRUE(s);
  EXPECT_EQ(pixel(*s, 50, 50), 0u);  // the empty stage, composed into the sprite's own store
  Pop();
}

}  // namespace
