// A spot map built from a layered PSD read by the engine's reader: layer
// names, rectangles and alpha planes as the file stores them must reach the
// spots, their hit test and their drawing.
#include <gtest/gtest.h>

#include "tests/graphics/fixtures.h"
#include "tests/graphics/load_helpers.h"
#include "tests/graphics/psd_fixtures.h"
#include "tests/view/spot_colours.h"
#include "view/spot_map.h"

using namespace spot_colours;

namespace {

// 40 x 20 menu: "Start" (normal, hover, a mask with a clear pixel at its
// (1,1)), "Quit" (normal doubling as mask) and a plain background layer.
Frames menu() {
  test::psd_layer mask = test::psd_flat_layer({"*start ", 2, 3, 8, 4, 0xFF000000u});
  mask.channels[0].data[2 + 1 * 8 + 1] = '\0';  // alpha plane after its compression field
  const std::string file = test::psd_layered(40, 20,
                                             {test::psd_flat_layer({"bg", 0, 0, 40, 20, GREY}),
                                              test::psd_flat_layer({"=Start", 2, 3, 8, 4, RED}), mask,
                                              test::psd_flat_layer({"+start", 2, 3, 8, 4, GREEN}),
                                              test::psd_flat_layer({"=Quit", 20, 10, 6, 5, BLUE})});
  return test::load_bytes(file, "menu.psd");
}

TEST(SpotMapPsd, LayersFillSpotsByName) {
  Frames f = menu();
  ASSERT_EQ(f.size(), 5u);
  SpotMap map;
  map.Load(f);
  ASSERT_EQ(map.spots.size(), 2u);
  const Spot& start = map.spots[0];
  EXPECT_EQ(start.name, "Start");
  EXPECT_EQ(start.normal.Data(), f[1].Data());
  EXPECT_EQ(start.mask.Data(), f[2].Data());
  EXPECT_EQ(start.hover.Data(), f[3].Data());
  EXPECT_EQ(start.x, 2 + 4);  // centre of the mask's rectangle
  EXPECT_EQ(start.y, 3 + 2);
  const Spot& quit = map.spots[1];
  EXPECT_EQ(quit.name, "Quit");
  EXPECT_EQ(quit.mask.Data(), f[4].Data());
  EXPECT_EQ(quit.x, 23);
  EXPECT_EQ(quit.y, 12);
  // Loaded spots start visible and disabled, id 0.
  for (const Spot& s : map.spots) {
    EXPECT_TRUE(s.is_visible) << s.name;
    EXPECT_FALSE(s.is_enable) << s.name;
    EXPECT_EQ(s.id, 0) << s.name;
  }
}

TEST(SpotMapPsd, HitsFollowTheStoredRectanglesAndAlpha) {
  Frames f = menu();
  SpotMap map;
  map.Load(f);
  map.EnableAll(true);
  map.Bind("start", 1);
  map.Bind("QUIT", 2);
  const struct {
    int x, y, hit;
  } cases[] = {{2, 3, 1}, {9, 6, 1}, {3, 4, 0} /* the clear pixel */, {10, 3, 0}, {2, 7, 0},
               {20, 10, 2}, {25, 14, 2}, {26, 14, 0}, {0, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(map.Check(c.x, c.y), c.hit) << c.x << "," << c.y;
  map.Check(6, 4);
  EXPECT_EQ(map.GetPosH(80), 40);  // lx 4 in a mask 8 wide
  EXPECT_EQ(map.GetPosV(40), 10);  // ly 1 in a mask 4 high
}

TEST(SpotMapPsd, DrawsHoverWhereHitAndNormalElsewhere) {
  Frames f = menu();
  SpotMap map;
  map.Load(f);
  map.EnableAll(true);
  map.Bind("Start", 1);
  map.Bind("Quit", 2);
  Image target;
  target.Create(4, 40, 20);
  map.Check(21, 11);
  map.Draw(target, 0, 0, false);
  EXPECT_EQ(test::pixel(target, 2, 3), RED);
  EXPECT_EQ(test::pixel(target, 21, 11), BLUE);  // Quit has no hover layer: its normal one
  EXPECT_EQ(test::pixel(target, 0, 0), 0u);      // the background layer is no spot
  map.Check(2, 3);
  target.Clear();
  map.Draw(target, 0, 0, false);
  EXPECT_EQ(test::pixel(target, 2, 3), GREEN);
  EXPECT_EQ(test::pixel(target, 20, 10), BLUE);
}

}  // namespace
