// The alpha-over-alpha blend tables.
#include "graphics/blend_tables.h"

#include <cstddef>

namespace {

// 255 * s / (s + d * (1 - s)) with s and d the alphas as fractions. The mix of
// single and double precision below is deliberate: a handful of cells
// (e.g. [30][17] = 169) come out one lower than the exact quotient, and
// images composed with this engine depend on those values.
uint8_t weight(int S, int D) {
  if (D == 0) return 255;
  const float s = static_cast<float>(S * (1.0 / 255));
  const float d = static_cast<float>(D * (1.0 / 255));
  const float q = s / d;
  const double denominator = (1.0 - static_cast<double>(s)) + static_cast<double>(q);
  const float f = static_cast<float>(static_cast<double>(q) / denominator);
  const int w = static_cast<int>(255.0f * f);
  return static_cast<uint8_t>(w >= 256 ? 255 : w);
}

template <class Cell>
BlendTable make_table(Cell cell) {
  BlendTable table{};
  for (int S = 0; S < 256; ++S)
    for (int D = 0; D < 256; ++D) table[std::size_t(S * 256 + D)] = cell(S, D);
  return table;
}

}  // namespace

// Made before main, from the same arithmetic as at run time (a compile-time
// table would leave the float rounding to the compiler), and never written.
alignas(64) const BlendTable blend_weight_table = make_table(weight);
alignas(64) const BlendTable blend_alpha_table =
    make_table([](int S, int D) { return static_cast<uint8_t>(255 - (255 - S) * (255 - D) / 255); });

