// Spot maps on frames made here: loading by layer names, completion, the
// hit test with its first-match and edge rules, the flag setters, position
// scaling, and the four drawing passes.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/image.h"
#include "tests/view/spot_colours.h"
#include "view/spot_map.h"

using namespace spot_colours;

namespace {

// A flat picture at an offset; alpha marks it as blended.
Frame frame(const std::string& name, int w, int h, uint32_t colour, int x = 0, int y = 0) {
  // Builds a depth-4 frame filled with one colour; the alpha flag and the offset are set after
  // Create.
  Frame f;
  f.name = name;
  f.Create(4, w, h);
  auto* p = reinterpret_cast<uint32_t*>(f.Data());
  for (int i = 0; i < w * h; ++i) p[i] = colour;
  f.alpha = true;
  f.x = x;
  f.y = y;
  return f;
}

// The pixel helpers copy four bytes at row-major offset (y × Width + x) × 4. memcpy is used so
// that no aligned uint32_t access is needed.
void set_pixel(Image& img, int x, int y, uint32_t v) {
  std::memcpy(img.Data() + (y * img.Width() + x) * 4, &v, 4);
}

uint32_t pixel(const Image& img, int x, int y) {
  uint32_t v;
  std::memcpy(&v, img.Data() + (y * img.Width() + x) * 4, 4);
  return v;
}

Frames layers(std::initializer_list<Frame> list) {
  Frames f;
  for (const Frame& one : list) f.push_back(one);
  return f;
}

// Here only the names starting with "=", "*", "?" or "&" make spots; "bg", the empty name and the
// composite do not. Names are trimmed and matched without regard to case, so "*start " fills
// Start's mask. Hover and active fall back to the normal frame. The centre is the mask's offset
// plus half its size: 1 + 20 / 2 = 11 and 3 + 9 / 2 = 7.
TEST(SpotMapLoad, LayerPrefixesFillSpotsByTrimmedName) {
  Frames f = layers({frame("=Start", 10, 6, RED, 4, 2), frame("*start ", 20, 9, BLUE, 1, 3), frame("bg", 5, 5, GREY),
                     frame("", 5, 5, GREY), frame("?Help", 3, 3, GREEN), frame("&Help", 3, 3, WHITE)});
  f.Create(4, 30, 30);  // the composite makes no spot
  SpotMap map;
  map.Load(f);
  ASSERT_EQ(map.spots.size(), 2u);
  const Spot& start = map.spots[0];
  EXPECT_EQ(start.name, "Start");
  EXPECT_EQ(start.normal.Data(), f[0].Data());
  EXPECT_EQ(start.mask.Data(), f[1].Data());
  EXPECT_EQ(start.mask.x, 1);
  EXPECT_EQ(start.hover.Data(), f[0].Data());
  EXPECT_EQ(start.active.Data(), f[0].Data());
  EXPECT_EQ(start.hover.x, 4);
  EXPECT_EQ(start.x, 1 + 10);  // centre of the mask, half pixels dropped
  EXPECT_EQ(start.y, 3 + 4);
  EXPECT_EQ(start.id, 0);
  EXPECT_TRUE(start.is_visible);
  EXPECT_FALSE(start.is_enable);
  EXPECT_FALSE(start.is_active);
  // Neither a normal nor a mask layer: no mask, never hit.
  const Spot& help = map.spots[1];
  EXPECT_EQ(help.name, "Help");
  EXPECT_EQ(help.mask.Data(), nullptr);
  map.EnableAll(true);
  map.Bind("Help", 7);
  // Help has no mask, so it is never hit, even when enabled and bound to 7.
  EXPECT_EQ(map.Check(1, 1), 0);
  EXPECT_EQ(map.Check(5, 5), 0);  // Start is enabled but bound to id 0
}

// The second Load matches "A" to the loaded "a" and replaces its mask, now 40 wide. The spot keeps
// its id, its flags and its centre of 5 from the first 10 × 10 mask. Bind had also enabled it,
// while the new spot b starts disabled.
TEST(SpotMapLoad, SpotsThatExistedKeepIdFlagsAndCentre) {
  SpotMap map;
  map.Load(layers({frame("=a", 10, 10, RED)}));
  map.Bind("A", 3);
  map.spots[0].SetActive(true);
  map.Load(layers({frame("*A", 40, 40, BLUE, 5, 5), frame("=b", 2, 2, RED)}));
  ASSERT_EQ(map.spots.size(), 2u);
  EXPECT_EQ(map.spots[0].id, 3);
  EXPECT_TRUE(map.spots[0].is_enable);
  EXPECT_TRUE(map.spots[0].is_active);
  EXPECT_EQ(map.spots[0].x, 5);  // not completed again
  EXPECT_EQ(map.spots[0].mask.Width(), 40);
  EXPECT_FALSE(map.spots[1].is_enable);
}

// Two overlapping spots: "first" covers 0..9 with a transparent pixel at
// (2, 2); "second" covers 0..19 at an offset of (0, 0).
SpotMap two_spots() {
  // Alpha 0 at (2, 2) makes that one pixel of first's mask miss.
  Frame first = frame("*first", 10, 10, RED);
  set_pixel(first, 2, 2, 0x00FF0000);
  SpotMap map;
  map.Load(layers({first, frame("*second", 20, 10, BLUE), frame("*third", 4, 4, GREEN, 30, 5)}));
  map.Bind("first", 1);
  map.Bind("second", 2);
  map.Bind("third", 3);
  return map;
}

// Check returns the id of the first spot, in load order, that is visible and enabled, is not
// active (active spots count in switch mode), and whose mask has nonzero alpha at the point. The
// right and bottom edges are outside, so second spans x 0 to 19, and third, 4 × 4 at (30, 5),
// spans y 5 to 8. The result is also kept in hit.
TEST(SpotMapCheck, FirstMatchEdgesAndStates) {
  struct Case {
    const char* what;
    void (*setup)(SpotMap&);
    int x, y, hit;
  };
  const Case cases[] = {
      {"first spot wins", [](SpotMap&) {}, 1, 1, 1},
      {"transparent pixel of the first", [](SpotMap&) {}, 2, 2, 2},
      {"right edge is outside", [](SpotMap&) {}, 20, 0, 0},
      {"last column is inside", [](SpotMap&) {}, 19, 0, 2},
      {"left of the mask", [](SpotMap&) {}, 29, 5, 0},
      {"offset mask", [](SpotMap&) {}, 30, 5, 3},
      {"bottom edge is outside", [](SpotMap&) {}, 33, 9, 0},
      {"negative point", [](SpotMap&) {}, -1, 0, 0},
      {"hidden is skipped", [](SpotMap& m) { m.Visible(1, false); }, 1, 1, 2},
      {"disabled is skipped", [](SpotMap& m) { m.Enable(1, false); }, 1, 1, 2},
      {"active is skipped", [](SpotMap& m) { m.Active(1, true); }, 1, 1, 2},
      {"active hits in switch mode",
       [](SpotMap& m) {
         m.Active(1, true);
         m.switch_mode = true;
       },
       1, 1, 1},
  };
  for (const Case& c : cases) {
    SpotMap map = two_spots();
    c.setup(map);
    EXPECT_EQ(map.Check(c.x, c.y), c.hit) << c.what;
    EXPECT_EQ(map.hit, c.hit) << c.what;
  }
}

// A depth-1 mask is never hit, even when filled with 255, enabled and given id 4.
TEST(SpotMapCheck, MaskOfAnotherDepthIsNeverHit) {
  SpotMap map;
  Spot spot;
  spot.mask.Create(1, 8, 8);
  std::memset(spot.mask.Data(), 255, 64);
  map.Add(spot);
  map.EnableAll(true);
  map.spots[0].id = 4;
  EXPECT_EQ(map.Check(7, 7), 0);
  EXPECT_EQ(map.Check(0, 0), 0);
}

// GetPosH and GetPosV scale the hit point's place in the mask by the argument. x 150 is 50 into a
// mask 200 wide, so 50 × 100 / 200 = 25; y 4 of 10 gives 40. After a miss both return 0, though
// hit_x still holds 50.
TEST(SpotMapCheck, PositionScaling) {
  SpotMap map;
  map.Load(layers({frame("*bar", 200, 10, WHITE, 100, 0)}));
  map.Bind("bar", 9);
  EXPECT_EQ(map.GetPosH(100), 0);  // nothing hit yet
  ASSERT_EQ(map.Check(150, 4), 9);
  EXPECT_EQ(map.GetPosH(100), 25);
  EXPECT_EQ(map.GetPosH(-100), -25);
  EXPECT_EQ(map.GetPosV(100), 40);
  EXPECT_EQ(map.Check(0, 0), 0);
  EXPECT_EQ(map.hit_x, 50);
  EXPECT_EQ(map.GetPosH(100), 0);
  EXPECT_EQ(map.GetPosV(100), 0);
}

TEST(SpotMapEdit, NamesFlagsMovesAndCopies) {
  SpotMap map;
  map.Load(layers({frame("=Go", 4, 4, RED), frame("=go", 4, 4, RED), frame("=Stay", 4, 4, RED)}));
  ASSERT_EQ(map.spots.size(), 2u);  // "go" found "Go"
  // Bind with a leading space binds nothing, yet FindByName(" Go") still returns the first spot.
  map.Bind(" Go", 5);
  EXPECT_EQ(map.spots[0].id, 0);
  EXPECT_EQ(&map.FindByName(" Go"), &map.spots[0]);

  Spot copy = map.spots[0];
  copy.is_active = true;
  copy.mask.x = 10;
  // Each Add makes the copy visible and not active, and takes its centre from the mask: 10 + 4 / 2
  // = 12. RemoveByName then drops all three spots named Go, whatever their case.
  map.Add(copy);
  map.Add(copy);
  EXPECT_TRUE(map.spots[2].is_visible);
  EXPECT_FALSE(map.spots[2].is_active);
  EXPECT_EQ(map.spots[2].x, 12);
  map.RemoveByName("GO");
  ASSERT_EQ(map.spots.size(), 1u);
  EXPECT_EQ(map.spots[0].name, "Stay");

  Spot& s = map.spots[0];
  // SetEnable(true) and SetActive(true) each make a hidden spot visible again, as the checks below
  // show.
  s.SetVisible(false);
  s.SetEnable(false);
  s.SetActive(false);
  EXPECT_FALSE(s.is_visible);
  s.SetEnable(true);
  EXPECT_TRUE(s.is_visible);
  s.SetVisible(false);
  s.SetActive(true);
  EXPECT_TRUE(s.is_visible);

  s.popup = frame("", 1, 1, RED, 3, 3);
  s.label = frame("", 1, 1, RED, 4, 4);
  // After Move, the normal, mask, hover and active frames sit at (10, -1), while popup, label and
  // the centre of 2 stay where they were.
  s.Move(10, -1);
  EXPECT_EQ(s.normal.x, 10);
  EXPECT_EQ(s.mask.y, -1);
  EXPECT_EQ(s.hover.x, 10);
  EXPECT_EQ(s.active.x, 10);
  EXPECT_EQ(s.popup.x, 3);
  EXPECT_EQ(s.label.y, 4);
  EXPECT_EQ(s.x, 2);

  // FindById appends an empty spot when no spot has the id, so asking for 8 grows the map to two
  // spots. Asking for 6 grows it to three once, and the next call finds that spot. RemoveById(0)
  // removes every spot with id 0, Stay included.
  EXPECT_EQ(map.FindById(8).name, "");
  EXPECT_EQ(map.spots.size(), 2u);
  map.spots[1].id = 0;
  map.FindById(6).id = 6;
  map.FindById(6);
  EXPECT_EQ(map.spots.size(), 3u);
  map.RemoveById(0);
  EXPECT_EQ(map.spots.size(), 1u);
  EXPECT_EQ(map.spots[0].id, 6);
}

// Each spot 4 pixels wide in its own column; the label sits 1 pixel below
// the spot's row so it shows under the spot's image only where they do not
// overlap, and the popup and the extra sprite cross every column.
struct Board {
  // Each Load adds one spot with all six layers and keeps the spots already loaded, so three
  // columns result. The blue extra sprite fills row 4.
  SpotMap map;
  Image target;
  Board() {
    for (int i = 0; i < 3; ++i) {
      const int x = i * 4;
      const std::string n = "s" + std::to_string(i);
      map.Load(layers({frame("=" + n, 4, 2, GREY, x, 0), frame("+" + n, 4, 2, WHITE, x, 0),
                       frame("-" + n, 4, 2, BLACK, x, 0), frame("@" + n, 4, 2, RED, x, 0),
                       frame("&" + n, 4, 2, YELLOW, x, 1), frame("?" + n, 4, 1, CYAN, x, 3)}));
    }
    map.sprites.push_back(frame("", 12, 1, BLUE, 0, 4));
    target.Create(4, 12, 5);
  }
  // One letter per spot column on rows 0, 2, 3 and 4.
  std::string row(int y) {
    // Samples column i × 4 + 1, inside each spot's four columns.
    std::string s;
    for (int i = 0; i < 3; ++i) s += letter(pixel(target, i * 4 + 1, y));
    return s;
  }
  static char letter(uint32_t v) {
    switch (v) {
      case GREY: return 'n';
      case WHITE: return 'h';
      case BLACK: return 'd';
      case RED: return 'a';
      case YELLOW: return 'l';
      case CYAN: return 'p';
      case BLUE: return 'x';
      case 0: return '.';
      default: return '?';
    }
  }
};

// Only visible spots draw. Disabled spots show their "-" image and nothing else, and switch mode
// shows only normal or active images. Otherwise an active spot shows "@", and a spot whose id
// equals the hit id shows its hover, its label and, with popups on, its popup. With nothing hit
// that id is 0, so every unbound spot hovers. Extra sprites always draw.
TEST(SpotMapDraw, FourPasses) {
  struct Case {
    const char* what;
    void (*setup)(SpotMap&);
    bool popup;
    const char* rows[4];  // rows 0, 2, 3, 4
  };
  const Case cases[] = {
      // Loaded spots are visible and disabled.
      {"disabled", [](SpotMap&) {}, true, {"ddd", "...", "...", "xxx"}},
      {"nothing hit: id 0 hovers",
       [](SpotMap& m) { m.EnableAll(true); },
       true,
       {"hhh", "lll", "ppp", "xxx"}},
      {"hit s1, popups off",
       [](SpotMap& m) {
         m.EnableAll(true);
         m.Bind("s0", 1);
         m.Bind("s1", 2);
         m.Bind("s2", 3);
         m.Check(5, 0);
       },
       false,
       {"nhn", ".l.", "...", "xxx"}},
      {"shared ids hover together",
       [](SpotMap& m) {
         // Bind alone enables these spots, without EnableAll.
         m.Bind("s0", 2);
         m.Bind("s1", 2);
         m.Bind("s2", 3);
         m.Check(5, 0);
       },
       true,
       {"hhn", "ll.", "pp.", "xxx"}},
      {"active and hidden",
       [](SpotMap& m) {
         m.EnableAll(true);
         m.spots[0].SetActive(true);
         m.spots[2].SetVisible(false);
       },
       true,
       {"ah.", ".l.", ".p.", "xxx"}},
      {"switch mode: normal or active only",
       [](SpotMap& m) {
         m.EnableAll(true);
         m.switch_mode = true;
         m.spots[1].SetActive(true);
       },
       true,
       {"nan", "...", "...", "xxx"}},
  };
  for (const Case& c : cases) {
    Board b;
    c.setup(b.map);
    b.map.Draw(b.target, 0, 0, c.popup);
    EXPECT_EQ(b.row(0), c.rows[0]) << c.what;
    EXPECT_EQ(b.row(2), c.rows[1]) << c.what;
    EXPECT_EQ(b.row(3), c.rows[2]) << c.what;
    EXPECT_EQ(b.row(4), c.rows[3]) << c.what;
  }
}

TEST(SpotMapDraw, LabelsBeneathPopupsAboveEverything) {
  Board b;
  b.map.EnableAll(true);
  // The label overlaps the spot on row 1: the spot's hover image wins there.
  b.map.Draw(b.target, 0, 0, true);
  // On row 1 the label lies under the spot's hover image, and the hover image wins.
  EXPECT_EQ(Board::letter(pixel(b.target, 1, 1)), 'h');
  // A popup over an extra sprite.
  b.map.spots[0].popup.y = 4;
  // With its popup moved to row 4, s0's popup draws over the extra sprite.
  b.target.Clear();
  b.map.Draw(b.target, 0, 0, true);
  EXPECT_EQ(b.row(4), "pxx");
  // The origin moves everything.
  b.target.Clear();
  // An origin of 4 shifts everything right, so column 0 stays empty.
  b.map.Draw(b.target, 4, 0, false);
  EXPECT_EQ(b.row(0), ".hh");
}

TEST(SpotMapDraw, UnloadDrawsNothingAndKeepsTheMode) {
  Board b;
  b.map.switch_mode = true;
  // Unload removes the spots and the extra sprites, so rows 0 and 4 stay empty, but switch_mode is
  // kept.
  b.map.Unload();
  b.map.Draw(b.target, 0, 0, true);
  EXPECT_EQ(b.row(0), "...");
  EXPECT_EQ(b.row(4), "...");
  EXPECT_TRUE(b.map.switch_mode);
}

}  // namespace
