// The script classes "Images", "Spot" and "Spots": layers handed out as
// shared sprites, spots as values, and spot maps loaded from layered files.
#include <gtest/gtest.h>

#include "scriptapi/class_spot.h"
#include "scriptapi/class_spots.h"
#include "scriptapi/class_sprite.h"
#include "shell/interaction.h"
#include "tests/graphics/psd_fixtures.h"
#include "tests/scriptapi/class_fixture.h"
#include "tests/support/png_fixture.h"
#include "view/spot_map.h"

namespace {

using classtest::ClassTest;
using classtest::pixel;

// menu.psd holds seven layers on a 32 x 32 canvas. Four are for the spot "start", under the
// prefixes =, +, * and &. "=quit" and "=Quit" differ only in case, and "Load" is named like a
// method.
class SpotsTest : public ClassTest {
protected:
  void SetUp() override {
    ClassTest::SetUp();
    classtest::write_system_file("menu.psd", test::psd_layered(32, 32, std::vector<test::psd_flat>{{"=start", 0, 0, 4, 4, 0xFF0000FFu},
                                                          {"+start", 0, 0, 4, 4, 0xFF00FF00u},
                                                          {"*start", 0, 0, 4, 4, 0xFF000000u},
                                                          {"&start", 8, 8, 2, 2, 0xFFFFFFFFu},
                                                          {"=quit", 10, 0, 4, 4, 0xFF0000FFu},
                                                          {"=Quit", 20, 20, 2, 2, 0xFF111111u},
                                                          {"Load", 0, 0, 1, 1, 0xFF222222u}}));
  }
};

// Numbers index layers in file order: [0] is "=start", [4] is "=quit" at x 10, and [7] and [-1]
// give empty sprites. "=QUIT" finds the 4-wide "=quit", not the later 2-wide "=Quit".
TEST_F(SpotsTest, ImagesIndexByNumberAndName) {
  const struct {
    const char* key;
    int32_t width;  // 0: an empty sprite
    int32_t x;
  } cases[] = {{"[0]", 4, 0},          {"[4]", 4, 10},         {"[7]", 0, 0},       {"[-1]", 0, 0},
               {"[\"=QUIT\"]", 4, 10}, {"[\"nothing\"]", 0, 0}, {".rawin(\"x\") ? 1 : 0", -1, 0}};
  for (const auto& c : cases) {
    // A negative width marks a row that is never run, so the rawin row is skipped.
    if (c.width < 0) continue;
    Sprite* s = RunSprite(std::string("return Images(\"menu\")") + c.key);
    ASSERT_TRUE(s) << c.key;
    EXPECT_EQ(s->Width(), c.width) << c.key;
    EXPECT_EQ(s->x, c.x) << c.key;
    Pop();
  }
  // A layer named like a method is the method.
  EXPECT_EQ(RunString("return typeof Images(\"menu\").Load"), "function");
  // A missing file still makes an instance, whose layers are unavailable sprites.
  EXPECT_EQ(RunString("local i = Images(\"missing\"); return i[0].avail.tostring()"), "false");
  EXPECT_NE(ErrorOf("Images()"), "no error");
  EXPECT_NE(ErrorOf("Images(1)"), "no error");
}

TEST_F(SpotsTest, ImagesOfASinglePictureHaveOneLayer) {
  // 3 x 2 with alpha, 5 x 1 without; the reader adds alpha to every PNG, so
  // both carry the flag.
  classtest::write_system_file("rgba.png", test::make_png(3, 8, 6, {std::string(12, '\x40'), std::string(12, '\x80')}));
  classtest::write_system_file("rgb.png", test::make_png(5, 8, 2, {std::string(15, '\x10')}));
  const struct {
    const char* code;
    const char* expected;  // width, height, alpha flag
  } cases[] = {
      {"Images(\"rgba.png\")[0]", "3,2,true"},  {"Images(\"rgba.png\")[1]", "0,0,false"},
      {"Images(\"rgba.png\")[-1]", "0,0,false"}, {"Images(\"rgb.png\")[0]", "5,1,true"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RunString(std::string("local s = ") + c.code + "; return s.width + \",\" + s.height + \",\" + s.alpha"),
              c.expected)
        << c.code;
}

TEST_F(SpotsTest, ImagesLayersShareTheirPixels) {
  // Two reads of [0] share one store, so clearing a empties b at (1, 1).
  Sprite* s = RunSprite("local i = Images(\"menu\"); local a = i[0]; local b = i[0]; a.Clear(); return b");
  ASSERT_TRUE(s);
  EXPECT_EQ(pixel(*s, 1, 1), 0u);
  Pop();
  // A later Load gives the instance new layers; sprites already taken keep theirs.
  classtest::write_system_file("one.png", test::make_png(5, 8, 2, {std::string(15, '\x10')}));
  // a keeps its width of 4, the new first layer is 5 wide, and one.png has no second layer.
  EXPECT_EQ(RunString("local i = Images(\"menu\"); local a = i[0]; i.Load(\"one.png\");"
                      "return a.width + \",\" + i[0].width + \",\" + i[1].width"),
            "4,5,0");
}

// Wrong types are not converted: 1 leaves is_enable false, "7" leaves x at 0, and 5 leaves the
// name empty. Setting is_active does not make a spot visible, and Spot's arguments do not set the
// id.
TEST_F(SpotsTest, SpotPropertiesConvert) {
  const struct {
    const char* code;
    const char* expected;
  } cases[] = {
      {"local s = Spot(); return s.name + \"|\" + s.id + s.x + s.y + s.is_visible + s.normal.avail", "|000falsefalse"},
      {"local s = Spot(); s.is_enable = 1; return s.is_enable.tostring()", "false"},
      {"local s = Spot(); s.x = \"7\"; return s.x.tostring()", "0"},
      {"local s = Spot(); s.name = 5; return \"[\" + s.name + \"]\"", "[]"},
      {"local s = Spot(); s.name = \"a\"; s.id = 3; return s.name + s.id", "a3"},
      {"local s = Spot(); s.is_active = true; return s.is_visible.tostring()", "false"},
      {"local s = Spot(1, 2); return s.id.tostring()", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunString(c.code), c.expected) << c.code;
  EXPECT_NE(ErrorOf("local s = Spot(); s.normal = 5"), "no error");
  EXPECT_NE(ErrorOf("Spot().nope"), "no error");
}

// Each read of s.normal is a new instance, since a == b would return null and fail the ASSERT. Yet
// a fill through a shows in b.
TEST_F(SpotsTest, SpotSpritesAreFreshInstancesOverOneStore) {
  Sprite* s = RunSprite("local s = Spot(); s.normal = Sprite(2, 2); local a = s.normal; local b = s.normal;"
                        "if (a == b) return null;\na.Fill(0xFF0000); return b");
  ASSERT_TRUE(s);
  EXPECT_EQ(pixel(*s, 1, 1), 0xFFFF0000u);
  Pop();
  // A fill through a temporary read still reaches the store, and 0x00FF00 reads back as
  // 0xFF00FF00.
  s = RunSprite("local s = Spot(); s.normal = Sprite(2, 2); s.normal.Fill(0x00FF00); return s.normal");
  ASSERT_TRUE(s);
  EXPECT_EQ(pixel(*s, 0, 0), 0xFF00FF00u);
  Pop();
}

// Move(10, 0) puts the normal and mask sprites at 10 but leaves the popup, the label and the
// spot's own x of 4.
TEST_F(SpotsTest, SpotMoveLeavesPopupLabelAndCentre) {
  EXPECT_EQ(RunString("local s = Spot(); s.x = 4; s.popup = Sprite(1, 1); s.Move(10, 0);"
                      "return s.normal.x + \",\" + s.mask.x + \",\" + s.popup.x + \",\" + s.label.x + \",\" + s.x"),
            "10,10,0,0,4");
}

TEST_F(SpotsTest, LoadHidesBindEnablesAndShows) {
  // A loaded spot starts hidden, disabled and with id 0. Bind matches "START" to "start", sets id
  // 5 and shows and enables it, and m[5] then returns it.
  EXPECT_EQ(RunString("local m = Spots(\"menu\"); local s = m[\"start\"];"
                      "return s.is_visible + \",\" + s.is_enable + \",\" + s.id"),
            "false,false,0");
  EXPECT_EQ(RunString("local m = Spots(\"menu\"); m.Bind(\"START\", 5); local s = m[5];"
                      "return s.is_visible + \",\" + s.is_enable + \",\" + s.name"),
            "true,true,start");
  // Every load hides every spot, bound ones and a load that finds nothing included.
  for (const char* source : {"\"menu\"", "\"nothing\"", "Images(\"menu\")"})
    EXPECT_EQ(RunInt(std::string("local m = Spots(\"menu\"); m.Bind(\"start\", 1); m.Bind(\"quit\", 2); m.Load(") +
                     source + "); local n = 0; foreach (name in [\"start\", \"quit\"]) if (m[name].is_visible) ++n;\n"
                              "return n"),
              0)
        << source;
  // Loading from an "Images" instance works the same way; "=Quit" comes
  // after "=quit" and replaces its sprite.
  EXPECT_EQ(RunString("local m = Spots(Images(\"menu\")); return m[\"quit\"].normal.width.tostring()"), "2");
  EXPECT_EQ(RunString("Spots(); Spots(3); return \"ok\""), "ok");
}

TEST_F(SpotsTest, IndexingAppendsOnceAndTrimsOnlyThere) {
  // m[7] on an empty map appends a spot with id 7, and b finds that same spot. After Remove(7),
  // indexing appends it again, so the result is 7 * 100 + 7 + 7 = 714.
  EXPECT_EQ(RunInt("local m = Spots(); local a = m[7]; local b = m[7]; local n = 0;"
                   "m.Remove(7); try { n = m[7].id } catch (e) {} return a.id * 100 + b.id + n"),
            714);
  // Setting id 9 changes only the returned copy. The map still holds one hidden, disabled spot
  // with id 7, and the third m[7] appends nothing.
  Run("local m = Spots(); m[7]; m[7].id = 9; m[7]; return m");
  SQUserPointer up = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(vm(), -1, &up, nullptr)));
  const SpotMap& map = *static_cast<SpotMap*>(up);
  ASSERT_EQ(map.spots.size(), 1u);
  EXPECT_EQ(map.spots[0].id, 7);
  EXPECT_FALSE(map.spots[0].is_visible);
  EXPECT_FALSE(map.spots[0].is_enable);
  Pop();
  // " start " finds "start"; Remove and Bind with the same padded name do not.
  EXPECT_EQ(RunString("local m = Spots(\"menu\"); m.Bind(\" start \", 9); m.Remove(\" start \");"
                      "return m[\" start \"].name + \",\" + m[\"start\"].id"),
            "start,0");
  EXPECT_EQ(RunString("return typeof Spots().Bind"), "function");
}

TEST_F(SpotsTest, CheckSubtractsTheOffsetAndPositionsFollow) {
  const std::string map = "local m = Spots(\"menu\"); m.Bind(\"start\", 3);";
  // Check subtracts the offset from the mouse: (101, 51) less (100, 50) is (1, 1) and hits, while
  // (5, 5) lies outside the 4 x 4 spot. With the mouse at (2, 3), 3203 is hit 3, GetPosH(40) 20
  // and GetPosV(4) 3.
  const struct {
    int32_t mx, my;
    const char* call;
    int32_t expected;
  } cases[] = {
      {1, 1, "m.Check()", 3}, {101, 51, "m.Check(100, 50)", 3}, {1, 1, "m.Check(100, 50)", 0},
      {5, 5, "m.Check()", 0}, {2, 3, "m.Check() * 1000 + m.GetPosH(40) * 10 + m.GetPosV(4)", 3203},
      {9, 9, "m.Check(); m.GetPosH(40) * 10 + m.GetPosV(4)", 0},
      // A hit on a spot whose id is 0 reads as a miss but keeps its position.
      {2, 3, "m.Bind(\"start\", 0); m.Check() * 1000 + m.GetPosH(40) * 10 + m.GetPosV(4)", 203},
      // Offsets at the ends of the integer range miss instead of overflowing.
      {1, 1, "m.Check(-2147483648, -2147483648)", 0}, {-5, -5, "m.Check(2147483647, 2147483647)", 0},
  };
  for (const auto& c : cases) {
    set_mouse_position(c.mx, c.my);
    // A call without ';' is returned whole. Otherwise " return" goes after the first ';', so only
    // the expression after it is returned.
    const std::string code = map + (std::string(c.call).find(';') == std::string::npos
                                        ? std::string("return ") + c.call
                                        : std::string(c.call).replace(std::string(c.call).find(';') + 1, 0,
                                                                      " return"));
    EXPECT_EQ(RunInt(code), c.expected) << c.call;
  }
}

TEST_F(SpotsTest, MasksThatAreNotFourBytesNeverHit) {
  // Through "_set": a mask sprite stored by the script is still tested by depth.
  set_mouse_position(1, 1);
  EXPECT_EQ(RunInt("local s = Spot(); local k = Sprite(4, 4); k.Fill(0); s.mask = k; s.id = 4;"
                   "local m = Spots(); m.Add(s); m.EnableAll(); return m.Check()"),
            4);
  // Here the plain mask is replaced directly by a one-byte-per-pixel 4 x 4 image of 16 bytes, all
  // 0xFF. Check then misses at (1, 1), though the four-byte mask filled with 0 above hit.
  Run("local s = Spot(); s.mask = Sprite(4, 4); s.id = 4; local m = Spots(); m.Add(s); m.EnableAll(); return m");
  SQUserPointer up = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(vm(), -1, &up, nullptr)));
  SpotMap& map = *static_cast<SpotMap*>(up);
  ASSERT_EQ(map.spots.size(), 1u);
  Image gray;
  gray.Create(1, 4, 4);
  std::memset(gray.Data(), 0xFF, 16);
  static_cast<Image&>(map.spots[0].mask) = gray;
  EXPECT_EQ(map.Check(1, 1), 0);
  Pop();
}

TEST_F(SpotsTest, IdZeroSpotsDrawHoveredWithLabelWhileNothingIsHit) {
  // With nothing hit, the hit id is 0, so the id-0 spot "start" draws its hover layer and its
  // label at (8, 8).
  Run("local m = Spots(\"menu\"); m.EnableAll(); Screen().Clear(); m.Draw()");
  Pop();
  EXPECT_EQ(pixel(screen_image(), 1, 1), 0xFF00FF00u);   // hover, not normal
  EXPECT_EQ(pixel(screen_image(), 8, 8), 0xFFFFFFFFu);   // its label
  // Bound to 2, start no longer matches hit id 0, so it draws its normal layer and no label.
  Run("local m = Spots(\"menu\"); m.EnableAll(); m.Bind(\"start\", 2); local sc = Screen(); sc.Clear(); m.Draw(sc, 0, 0, false)");
  Pop();
  EXPECT_EQ(pixel(screen_image(), 1, 1), 0xFF0000FFu);   // id 2 is not the hit id 0: normal
  EXPECT_EQ(pixel(screen_image(), 8, 8), 0u);
  // Draw rejects an integer, AddSprite takes a Screen or a Sprite, and Add rejects a Sprite.
  EXPECT_NE(ErrorOf("Spots().Draw(1)"), "no error");
  EXPECT_EQ(RunString("local m = Spots(); m.AddSprite(Screen()); m.AddSprite(Sprite(1, 1)); return \"ok\""), "ok");
  EXPECT_EQ(ErrorOf("Spots().Add(Sprite())"), "invalid type tag");
}

TEST_F(SpotsTest, ChangedSpotCopiesLeaveTheMap) {
  // m["start"] hands out a copy. Add stores the changed copy as a new entry under id 8, which
  // comes back visible, inactive and with x 2, while "start" keeps id 0.
  EXPECT_EQ(RunString("local m = Spots(\"menu\"); local s = m[\"start\"]; s.id = 8; s.is_active = true; m.Add(s);"
                      "local a = m[\"start\"]; local b = m[8];"
                      "return a.id + \",\" + b.is_visible + \",\" + b.is_active + \",\" + b.x"),
            "0,true,false,2");
}

}  // namespace
