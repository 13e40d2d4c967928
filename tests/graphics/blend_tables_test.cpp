// The blend tables against the exact alpha-over shares.
#include "graphics/blend_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

// Both tables hold 256 x 256 bytes, indexed by source alpha S times 256 plus destination alpha D.
int weight(int S, int D) { return blend_weight_table[S * 256 + D]; }
int alpha(int S, int D) { return blend_alpha_table[S * 256 + D]; }

class BlendTables : public testing::Test {
protected:
};

// The exact share 255 * s / (s + d * (1 - s)) of the source colour, in integers.
int exact_weight(int S, int D) {
  // Over a fully transparent destination the source takes the whole colour.
  if (D == 0) return 255;
  // With s = S / 255 and d = D / 255, this is the share above scaled by 255 * 255. S = 128, D =
  // 128 gives 8323200 / (32640 + 16256) = 170.
  const long w = 255L * 255 * S / (255L * S + long{D} * (255 - S));
  return w >= 256 ? 255 : static_cast<int>(w);
}

// Seven cells hold one less than the exact share, and any other difference fails. Reporting stops
// after 21 such cells.
TEST_F(BlendTables, WeightIsTheExactShareExceptTheRoundedDownCells) {
  const std::set<std::pair<int, int>> rounded_down = {
      {30, 17}, {30, 51}, {30, 68}, {30, 136}, {30, 221}, {51, 153}, {102, 85},
  };
  int differing = 0;
  for (int S = 0; S < 256; ++S) {
    for (int D = 0; D < 256; ++D) {
      const int exact = exact_weight(S, D);
      if (rounded_down.count({S, D})) {
        EXPECT_EQ(weight(S, D), exact - 1) << "[" << S << "][" << D << "]";
      } else if (weight(S, D) != exact) {
        ADD_FAILURE() << "[" << S << "][" << D << "] is " << weight(S, D) << ", exact " << exact;
        if (++differing > 20) return;
      }
    }
  }
}

TEST_F(BlendTables, WeightCells) {
  struct Cell {
    int S, D, w;
  };
  const Cell cells[] = {
      {255, 0, 255}, {255, 1, 255}, {255, 255, 255}, {0, 0, 255},   {0, 1, 0},     {0, 255, 0},
      {128, 128, 170}, {128, 255, 128}, {64, 192, 78}, {1, 255, 1}, {200, 255, 200}, {30, 17, 169},
  };
  for (const Cell& c : cells) EXPECT_EQ(weight(c.S, c.D), c.w) << "[" << c.S << "][" << c.D << "]";
  // Over an opaque destination the colour weight is the source alpha.
  for (int S = 0; S < 256; ++S) EXPECT_EQ(weight(S, 255), S) << S;
}

TEST_F(BlendTables, AlphaOfSourceOverDestination) {
  for (int v = 0; v < 256; ++v) {
    // The alpha is 255 - floor((255 - S) * (255 - D) / 255). So a zero on either side gives the
    // other's value, and 255 on either side gives 255.
    EXPECT_EQ(alpha(v, 0), v);
    EXPECT_EQ(alpha(0, v), v);
    EXPECT_EQ(alpha(255, v), 255);
    EXPECT_EQ(alpha(v, 255), 255);
  }
  // 255 - floor(127 * 127 / 255) = 255 - 63; 255 - floor(155 * 205 / 255) = 255 - 124.
  EXPECT_EQ(alpha(128, 128), 192);
  EXPECT_EQ(alpha(100, 50), 131);
  // The formula is symmetric, so swapping source and destination gives the same alpha.
  EXPECT_EQ(alpha(50, 100), 131);
}

}  // namespace
