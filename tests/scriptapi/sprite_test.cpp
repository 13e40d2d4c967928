// The script class "Sprite": construction forms, properties, sharing of
// pixel stores, the draws and fills, and saving through the io library.
#include <gtest/gtest.h>

#include "graphics/blit.h"
#include "scriptapi/class_sprite.h"
#include "tests/scriptapi/class_fixture.h"

namespace {

using classtest::ClassTest;
using classtest::pixel;

// Two instances over one 4 x 4 store of opaque grey, as "Images" and "Spot"
// hand out.
SQInteger shared_pair(HSQUIRRELVM vm) {
  Sprite source;
  source.Create(4, 4, 4);
  fill_image_opacity(source, 0xFF808080u, 256);
  source.alpha = true;
  return push_sprite_array(vm, {source, source});
}

class SpriteTest : public ClassTest {
protected:
  void SetUp() override {
    ClassTest::SetUp();
    Native("shared_pair", shared_pair);
  }
};

TEST_F(SpriteTest, NewSpriteReadsEmptyProperties) {
  const struct {
    const char* key;
    const char* expected;
  } cases[] = {{"avail", "false"}, {"width", "0"}, {"height", "0"}, {"alpha", "false"}, {"x", "0"}, {"y", "0"}};
  for (const auto& c : cases)
    EXPECT_EQ(RunString(std::string("return Sprite().") + c.key + ".tostring()"), c.expected) << c.key;
}

TEST_F(SpriteTest, PropertyWritesConvertOrFail) {
  EXPECT_EQ(RunString("local s = Sprite(); s.alpha = 1; return s.alpha.tostring()"), "false");
  EXPECT_EQ(RunString("local s = Sprite(); s.alpha = true; return s.alpha.tostring()"), "true");
  EXPECT_EQ(RunInt("local s = Sprite(); s.x = true; return s.x"), 0);
  EXPECT_EQ(RunInt("local s = Sprite(); s.y = -7; return s.y"), -7);
  EXPECT_NE(ErrorOf("local s = Sprite(); s.width = 3"), "no error");
  EXPECT_NE(ErrorOf("Sprite().depth"), "no error");
}

TEST_F(SpriteTest, ConstructorFormsAndMismatches) {
  EXPECT_EQ(RunInt("return Sprite(3, 2).width * 10 + Sprite(3, 2).height"), 32);
  EXPECT_EQ(ErrorOf("Sprite(1.5, 2)"), "not exists match for xfi");
  EXPECT_EQ(ErrorOf("Sprite(null)"), "not exists match for xo");
  // A name that no resource matches is an empty sprite, not an error.
  EXPECT_EQ(RunString("return Sprite(\"nothing here\").avail.tostring()"), "false");
  EXPECT_NE(ErrorOf("Sprite([])"), "no error");
}

TEST_F(SpriteTest, CreateRefusesNegativeAndOversizeSizes) {
  // Zero keeps the store; negative or too large sizes fail and keep it too.
  const struct {
    const char* call;
    bool fails;
  } cases[] = {{"s.Create(0, 100)", false}, {"s.Create(100, 0)", false}, {"s.Create(-1, 100)", true},
               {"s.Create(100, -5)", true},  {"s.Create(-2, -2)", true}, {"s.Create(2000000000, 2000000000)", true},
               {"s.Create(65536, 65536)", true}};
  for (const auto& c : cases) {
    const std::string code = std::string("local s = Sprite(5, 6); try { ") + c.call +
                             "; } catch (e) { return -s.width * 10 - s.height; } return s.width * 10 + s.height";
    EXPECT_EQ(RunInt(code), c.fails ? -56 : 56) << c.call;
  }
  EXPECT_EQ(ErrorOf("Sprite(-3, 4)"), ErrorOf("Sprite(-3, 4)"));
  EXPECT_NE(ErrorOf("Sprite(-3, 4)"), "no error");
  EXPECT_EQ(RunString("local s = Sprite(); s.Create(0, 100); return s.avail.tostring()"), "false");
}

TEST_F(SpriteTest, SharedStoresChangeTogetherUntilDetached) {
  EXPECT_EQ(RunString("local a = shared_pair(); a[0].Clear(); return a[1].avail.tostring()"), "true");
  Sprite* second = RunSprite("local a = shared_pair(); a[0].Clear(); return a[1]");
  ASSERT_TRUE(second);
  EXPECT_EQ(pixel(*second, 1, 1), 0u);
  EXPECT_TRUE(second->alpha);
  Pop();
  // Copy from itself makes a private store.
  second = RunSprite("local a = shared_pair(); a[0].Copy(a[0]); a[0].Clear(); return a[1]");
  ASSERT_TRUE(second);
  EXPECT_EQ(pixel(*second, 1, 1), 0xFF808080u);
  Pop();
  // Sprite(other) is a private copy.
  second = RunSprite("local a = shared_pair(); local c = Sprite(a[0]); c.Clear(); return a[0]");
  ASSERT_TRUE(second);
  EXPECT_EQ(pixel(*second, 0, 0), 0xFF808080u);
  Pop();
}

TEST_F(SpriteTest, FillForcesOpaqueFillRectKeepsTheTopByte) {
  Sprite* s = RunSprite("local s = Sprite(4, 4); s.Fill(0); return s");
  ASSERT_TRUE(s);
  EXPECT_EQ(pixel(*s, 3, 3), 0xFF000000u);
  Pop();
  s = RunSprite("local s = Sprite(4, 4); s.Fill(0x123456); s.FillRect(1, 1, 2, 2, 0); return s");
  ASSERT_TRUE(s);
  EXPECT_EQ(pixel(*s, 0, 0), 0xFF123456u);
  EXPECT_EQ(pixel(*s, 1, 1), 0u);
  EXPECT_EQ(pixel(*s, 3, 3), 0xFF123456u);
  Pop();
  // Below full strength the colour's top byte plays no part.
  s = RunSprite("local s = Sprite(1, 1); s.Fill(0xFF0000, 128); return s");
  ASSERT_TRUE(s);
  Image expected;
  expected.Create(4, 1, 1);
  fill_image_opacity(expected, 0xFFFF0000u, 128);
  EXPECT_EQ(pixel(*s, 0, 0), pixel(expected, 0, 0));
  Pop();
}

TEST_F(SpriteTest, DrawFormsByArgumentCount) {
  // A 2 x 2 opaque red source with offset (1, 1) drawn into a 6 x 6 target.
  const std::string setup =
      "local t = Sprite(6, 6); local r = Sprite(2, 2); r.Fill(0xFF0000); r.alpha = true; r.x = 1; r.y = 1; ";
  const struct {
    const char* call;
    int32_t x, y;  // a pixel that turns red
    int32_t bx, by;  // one that stays clear
  } cases[] = {
      {"t.Draw(r, 2)", 3, 1, 2, 0},               // whole sprite at (x + 1, 0 + 1)
      {"t.Draw(r, 0, 0, 1, 1)", 0, 0, 1, 1},      // top-left 1 x 1 part, no offset
      {"t.Draw(r, 3, 3, 2, 2, 1, 1)", 3, 3, 4, 4},  // the part at (1, 1) of the source
  };
  for (const auto& c : cases) {
    Sprite* t = RunSprite(setup + c.call + "; return t");
    ASSERT_TRUE(t) << c.call;
    EXPECT_EQ(pixel(*t, c.x, c.y), 0xFFFF0000u) << c.call;
    EXPECT_EQ(pixel(*t, c.bx, c.by), 0u) << c.call;
    Pop();
  }
  Sprite* t = RunSprite(setup + "t.Draw(r, 0, 0, 0); return t");
  ASSERT_TRUE(t);
  EXPECT_EQ(pixel(*t, 1, 1), 0u);
  Pop();
  EXPECT_NE(ErrorOf("Sprite(2, 2).Draw(5)"), "no error");
}

// A target with alpha of its own keeps its transparency: the source is
// layered onto it. Without, the target counts as opaque.
TEST_F(SpriteTest, DrawLayersOntoATargetWithAlpha) {
  // Red at half strength over nothing: a half-transparent source.
  const std::string setup = "local t = Sprite(1, 1); local r = Sprite(1, 1); r.Fill(0xFF0000, 128); r.alpha = true; ";
  Image source;
  source.Create(4, 1, 1);
  fill_image_opacity(source, 0xFFFF0000u, 128);
  const struct {
    const char* target;
    void (*blit)(Image&, int, int, const Image&, int);
  } cases[] = {
      {"", draw_image_opacity},
      {"t.alpha = true; ", layer_image_opacity},
  };
  uint32_t drawn[2] = {};
  for (int i = 0; i < 2; ++i) {
    Image expected;
    expected.Create(4, 1, 1);
    cases[i].blit(expected, 0, 0, source, 255);
    Sprite* t = RunSprite(setup + cases[i].target + "t.Draw(r, 0, 0); return t");
    ASSERT_TRUE(t) << cases[i].target;
    drawn[i] = pixel(*t, 0, 0);
    EXPECT_EQ(drawn[i], pixel(expected, 0, 0)) << cases[i].target;
    Pop();
  }
  EXPECT_NE(drawn[0], drawn[1]);
}

TEST_F(SpriteTest, ReductionAveragesIntoOpaquePixels) {
  // Two black and two white pixels in every 2 x 2 block average to grey.
  Sprite* s = RunSprite(
      "local big = Sprite(4, 4); big.FillRect(0, 0, 4, 1, 0xFFFFFF); big.FillRect(0, 2, 4, 1, 0xFFFFFF);"
      "local small = Sprite(2, 2); small.Reduction(big); local e = Sprite(); e.Reduction(big);"
      "return e.avail ? null : small");
  ASSERT_TRUE(s);
  const uint32_t p = pixel(*s, 1, 1);
  EXPECT_EQ(p >> 24, 255u);
  EXPECT_NEAR(int(p & 0xFF), 127, 1);
  Pop();
}

TEST_F(SpriteTest, AlphaTakesTheSourceAlphaAndZeroBeyondIt) {
  Sprite* s = RunSprite(
      "local s = Sprite(4, 4); s.Fill(0x00FF00); local m = Sprite(2, 2); m.FillRect(0, 0, 2, 2, 0x80000000);"
      "s.Alpha(m); return s");
  ASSERT_TRUE(s);
  EXPECT_EQ(pixel(*s, 1, 1), 0x8000FF00u);
  EXPECT_EQ(pixel(*s, 3, 3), 0x0000FF00u);
  Pop();
}

TEST_F(SpriteTest, ScreenCopiesTheScreenImage) {
  Image screen = screen_image();
  fill_image_opacity(screen, 0xFF0000FFu, 256);
  Sprite* s = RunSprite("local s = Sprite(); s.Screen(); return s");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Width(), 1280);
  EXPECT_EQ(pixel(*s, 1279, 719), 0xFF0000FFu);
  EXPECT_NE(s->Data(), screen_image().Data());
  Pop();
}

TEST_F(SpriteTest, SaveFileThenLoadFileRoundTrips) {
  Sprite* s = RunSprite(
      "local s = Sprite(3, 2); s.Fill(0x102030); s.FillRect(0, 0, 1, 1, 0x80405060); s.x = 9;"
      "local f = file(\"sprite.bin\", \"wb+\"); s.SaveFile(f); f.seek(0);"
      "local t = Sprite(); t.LoadFile(f); return t");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Width(), 3);
  EXPECT_EQ(s->Height(), 2);
  EXPECT_TRUE(s->alpha);
  EXPECT_EQ(s->x, 0);
  EXPECT_EQ(pixel(*s, 2, 1), 0xFF102030u);
  EXPECT_EQ(pixel(*s, 0, 0), 0x80405060u);
  Pop();
  // The constructor's file form reads the same way.
  EXPECT_EQ(RunInt("local f = file(\"sprite.bin\", \"rb\"); local t = Sprite(f); return t.width"), 3);
  EXPECT_NE(ErrorOf("local f = file(\"e.bin\", \"wb\"); Sprite().SaveFile(f)"), "no error");
  EXPECT_NE(ErrorOf("Sprite(2, 2).SaveFile(Sprite())"), "no error");
  EXPECT_NE(ErrorOf("local f = file(\"e.bin\", \"rb\"); Sprite().LoadFile(f)"), "no error");
}

TEST_F(SpriteTest, OtherInstancesFailTheTypeTag) {
  Run("class NotSprite { x = 0 }");
  Pop();
  EXPECT_EQ(ErrorOf("Sprite(2, 2).Copy(NotSprite())"), "invalid type tag");
  EXPECT_EQ(RunInt("class Derived extends Sprite {}\n local d = Derived(4, 5); return d.width"), 4);
  EXPECT_EQ(RunInt("local a = []; return Sprite(2, 2).width"), 2);
}

TEST_F(SpriteTest, DestroyDropsThePixelsOnly) {
  EXPECT_EQ(RunString("local s = Sprite(2, 2); s.alpha = true; s.x = 3; s.y = -4; s.Destroy();"
                      "return s.avail + \",\" + s.width + \",\" + s.alpha + \",\" + s.x + \",\" + s.y"),
            "false,0,true,3,-4");
  // Other sprites on the same store keep it.
  EXPECT_EQ(RunString("local a = shared_pair(); a[0].Destroy(); return a[1].width.tostring()"), "4");
}

TEST_F(SpriteTest, EmptySpriteArrayIsEmpty) {
  Run("return 0");
  Pop();
  ASSERT_EQ(push_sprite_array(vm(), {}), 1);
  EXPECT_EQ(sq_getsize(vm(), -1), 0);
  Pop();
}

}  // namespace
