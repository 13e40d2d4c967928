// The script class "Glyph" over the glyph builder, with a fake font engine:
// the script's results are compared with a builder driven directly.
#include <gtest/gtest.h>

#include <vector>

#include "scriptapi/class_glyph.h"
#include "scriptapi/class_sprite.h"
#include "tests/scriptapi/class_fixture.h"
#include "tests/support/fake_font.h"
#include "text/glyph_builder.h"

namespace {

using classtest::ClassTest;
using classtest::pixel;
using test::FakeFontEngine;

// GlyphTest installs the fake font engine for each test, so the script's Glyph and the reference
// GlyphBuilder both render from the same fake glyph data.
class GlyphTest : public ClassTest {
protected:
  void SetUp() override {
    ClassTest::SetUp();
    // The engine is configured before any test draws, so the script's result and the reference
    // drawing use the same settings.
    engine.metrics = {20, 16};
    engine.fallback = FakeFontEngine::block(16, 16, 8, 96, 80);
  }

  // Compares Size first, then each element of Data; images of different sizes never count as
  // equal.
  static bool same_pixels(const Image& a, const Image& b) {
    if (a.Size() != b.Size()) return false;
    for (int32_t i = 0; i < a.Size(); ++i)
      if (a.Data()[i] != b.Data()[i]) return false;
    return true;
  }
  // Has the same dimensions as the script's Sprite(64, 48), so the reference drawing can be
  // compared with the sprite element by element.
  static Image canvas() {
    Image image;
    image.Create(4, 64, 48);
    return image;
  }
  // The x and y of each sprite in the array on top of the stack.
  std::vector<std::pair<int32_t, int32_t>> Places(const std::string& code) {
    Run(code);
    std::vector<std::pair<int32_t, int32_t>> places;
    const SQInteger n = sq_getsize(vm(), -1);
    for (SQInteger i = 0; i < n; ++i) {
      sq_pushinteger(vm(), i);
      sq_get(vm(), -2);
      Sprite* s = get_sprite(vm(), -1);
      places.emplace_back(s ? s->x : -999, s ? s->y : -999);
      sq_pop(vm(), 1);
    }
    Pop();
    return places;
  }

  FakeFontEngine engine;
  // Declared after engine, so it is built after the engine exists and destroyed before it.
  test::ScopedFontEngine installed{&engine};
};

TEST_F(GlyphTest, PutFormsPickEdgeAndOrigin) {
  const struct {
    const char* args;
    int32_t x, y, edge;
  } cases[] = {
      {"t, \"a\"", 0, 0, -1},           {"t, \"a\", 5", 0, 0, 5},         {"t, \"a\", 5, 10", 5, 10, -1},
      {"t, \"a\", 5, 10, -1", 5, 10, -1}, {"t, \"a\", 5, 10, 0", 5, 10, 0},
  };
  // "Print" is "Put" under another name, in every form.
  for (const char* method : {"Put", "Print"}) {
    for (const auto& c : cases) {
      const std::string call = std::string("g.") + method + "(" + c.args + ")";
      // The pen is set to 100 beforehand, to check that Put draws at its own origin rather than at
      // PosX.
      Sprite* s = RunSprite("local g = Glyph(); local t = Sprite(64, 48); g.PosX = 100; " + call + "; return t");
      ASSERT_TRUE(s) << call;
      Image expected = canvas();
      GlyphBuilder reference;
      if (c.edge < 0) reference.Draw(expected, c.x, c.y, "a");
      else reference.DrawEdged(expected, c.x, c.y, "a", c.edge);
      EXPECT_TRUE(same_pixels(*s, expected)) << call;
      Pop();
    }
  }
}

TEST_F(GlyphTest, PropertyAssignmentsConvertAsTheyReachTheFont) {
  // What the script assigns, and the builder settings it must amount to.
  const struct {
    const char* assign;
    const char* face;
    int32_t size;
    bool bold, vertical;
  } cases[] = {
      {"g.Face = \"Mincho\"", "Mincho", 0, false, false},
      {"g.Face = \"Mincho\"; g.Face = 12", "", 0, false, false},
      {"g.Size = -24", "", -24, false, false},
      {"g.Size = 30; g.Size = \"24\"", "", 0, false, false},
      {"g.Size = 30; g.Size = true", "", 0, false, false},
      {"g.Bold = 2", "", 0, true, false},
      {"g.Bold = true; g.Bold = \"yes\"", "", 0, false, false},
      {"g.Vert = 1", "", 0, false, true},
      {"g.Vert = true; g.Vert = 0", "", 0, false, false},
  };
  for (const auto& c : cases) {
    Sprite* s = RunSprite(std::string("local g = Glyph(); local t = Sprite(64, 48); ") + c.assign +
                          "; g.Put(t, \"a\", 8, 8); return t");
    ASSERT_TRUE(s) << c.assign;
    ASSERT_FALSE(engine.descriptions.empty()) << c.assign;
    // The engine records each font description it is asked for; the last one is the font this Put
    // used.
    const LogFont used = engine.descriptions.back();
    EXPECT_STREQ(used.face_name, c.face) << c.assign;
    EXPECT_EQ(used.height, c.size) << c.assign;
    EXPECT_EQ(used.escapement, c.vertical ? kVerticalEscapement : 0) << c.assign;
    Image expected = canvas();
    GlyphBuilder reference;
    reference.SetFace(c.face);
    reference.SetSize(c.size);
    reference.SetBold(c.bold);
    reference.SetVert(c.vertical);
    reference.Draw(expected, 8, 8, "a");
    EXPECT_TRUE(same_pixels(*s, expected)) << c.assign;
    Pop();
  }
}

TEST_F(GlyphTest, PutIntoAnyScreenDrawsTheScreenImage) {
  // FakeScreen exists only for the tag check below; Pop drops Run's result.
  Run("class FakeScreen {}");
  Pop();
  // The screen is cleared so that it holds only the glyphs of this Put when compared with a fresh
  // image.
  screen_image().Clear();
  Run("local s = Screen(); Glyph().Put(s, \"ab\", 5, 10)");
  Pop();
  Image expected;
  expected.Create(4, 1280, 720);
  GlyphBuilder reference;
  reference.Draw(expected, 5, 10, "ab");
  EXPECT_TRUE(same_pixels(screen_image(), expected));
  // Another class's instance fails the tag test.
  EXPECT_EQ(ErrorOf("Glyph().Put(FakeScreen(), \"a\")"), "invalid type tag");
  EXPECT_NE(ErrorOf("Glyph().Put(5, \"a\")"), "no error");
}

TEST_F(GlyphTest, PosXAfterPutIsThePen) {
  GlyphBuilder reference;
  Image scratch = canvas();
  reference.Draw(scratch, 7, 0, "ab");
  // After Put starts at x 7, PosX is the pen the reference reaches after drawing "ab" from 7, not
  // the 100 set before.
  EXPECT_EQ(RunInt("local g = Glyph(); g.PosX = 100; g.Put(Sprite(), \"ab\", 7, 0); return g.PosX"),
            reference.GetPosX());
  EXPECT_GT(reference.GetPosX(), 0);
}

TEST_F(GlyphTest, BuildContinuesResetRestartsBreakDropsALine) {
  const auto first = Places("local g = Glyph(); return g.Build(\"ab\")");
  ASSERT_EQ(first.size(), 2u);
  // A second Build continues from the pen: it starts right of the first build's last glyph, on the
  // same line. Reset returns to the first position, and Break moves down to the line's starting x.
  const auto cont = Places("local g = Glyph(); g.Build(\"ab\"); return g.Build(\"cd\")");
  ASSERT_EQ(cont.size(), 2u);
  EXPECT_GT(cont[0].first, first[1].first);
  EXPECT_EQ(cont[0].second, first[0].second);
  const auto reset = Places("local g = Glyph(); g.Build(\"ab\"); g.Reset(); return g.Build(\"cd\")");
  ASSERT_EQ(reset.size(), 2u);
  EXPECT_EQ(reset[0], first[0]);
  const auto broken = Places("local g = Glyph(); g.Build(\"ab\"); g.Break(); return g.Build(\"cd\")");
  ASSERT_EQ(broken.size(), 2u);
  EXPECT_EQ(broken[0].first, first[0].first);
  EXPECT_GT(broken[0].second, first[0].second);
}

TEST_F(GlyphTest, EmptyBuildsAndEdges) {
  // Packs both results into one integer: 30 means the array is empty and the pen stayed at 30.
  EXPECT_EQ(RunInt("local g = Glyph(); g.PosX = 30; local a = g.Build(\"\"); return a.len() * 1000 + g.PosX"), 30);
  // Build2 returns one entry per character put since the last Reset: none on a fresh Glyph or
  // after Reset, two after putting "ab".
  EXPECT_EQ(RunInt("return Glyph().Build2(0xFFFFFF).len()"), 0);
  EXPECT_EQ(RunInt("local g = Glyph(); g.Build(\"ab\"); g.Reset(); return g.Build2(-1).len()"), 0);
  EXPECT_EQ(RunInt("local g = Glyph(); g.Put(Sprite(8, 8), \"ab\"); return g.Build2(-1).len()"), 2);
}

TEST_F(GlyphTest, BreakCharUsesTheLowByte) {
  const struct {
    int32_t code;
    bool breaks;
  } cases[] = {{0x7C, true}, {0x17C, true}, {200, false}, {0, false}};
  for (const auto& c : cases) {
    const auto places =
        Places("local g = Glyph(); g.BreakChar = " + std::to_string(c.code) + "; return g.Build(\"a|b\")");
    ASSERT_FALSE(places.empty()) << c.code;
    const auto& last = places.back();
    // A line break shows as the last sprite having a larger y than the first.
    EXPECT_EQ(last.second > places.front().second, c.breaks) << c.code;
  }
}

TEST_F(GlyphTest, PropertyConversionsAndUnreadableKeys) {
  // Wrongly typed assignments raise no script error; they only reset the setting.
  EXPECT_EQ(RunString("local g = Glyph(); g.Face = 12; g.Size = \"24\"; g.Bold = 2; g.Vert = \"yes\"; return \"ok\""),
            "ok");
  // A non-integer PosY reads back as 0, and a Break with nothing built leaves PosY at 0.
  EXPECT_EQ(RunInt("local g = Glyph(); g.PosY = true; return g.PosY"), 0);
  EXPECT_EQ(RunInt("local g = Glyph(); g.Break(); return g.PosY"), 0);
  // These keys cannot be read back, and an unknown key fails both to read and to assign.
  for (const char* key : {"Size", "Color", "Face", "Bold", "Nope"})
    EXPECT_NE(ErrorOf(std::string("Glyph().") + key), "no error") << key;
  EXPECT_NE(ErrorOf("local g = Glyph(); g.Nope = 1"), "no error");
}

}  // namespace
