// From coverage to sprites: colouring, the one-pixel edge and placement.
#include <algorithm>
#include <cstring>

#include "foundation/saturate.h"
#include "text/glyph.h"

// Any depth but one byte leaves out untouched. Each pixel becomes one 32-bit word, coverage in the
// top byte over the colour's low 24 bits, stored in host byte order.
void glyph_to_sprite(Sprite& out, const Image& coverage, uint32_t colour) {
  if (coverage.Depth() != 1) return;
  int32_t count = coverage.Width() * coverage.Height();
  out.Create(4, coverage.Width(), coverage.Height());
  const uint8_t* src = coverage.Data();
  uint8_t* dst = out.Data();
  uint32_t rgb = colour & 0xFFFFFFu;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t pixel = (uint32_t{src[i]} << 24) | rgb;
    std::memcpy(dst + i * 4, &pixel, 4);
  }
}

// Grows the image by one pixel on each side; each pixel is the sum, capped at 255, of the cross of
// five source pixels centred on it, so a lone 100 becomes a plus of five 100s.
void dilate_coverage(Image& out, const Image& coverage) {
  if (coverage.Depth() != 1) return;
  int32_t w = coverage.Width(), h = coverage.Height();
  // P: the coverage inside a one-pixel frame of zeros.
  auto p = [&](int32_t x, int32_t y) -> int32_t {
    x -= 1, y -= 1;
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return coverage.Data()[y * w + x];
  };
  Image result;
  result.Create(1, w + 2, h + 2);
  uint8_t* dst = result.Data();
  for (int32_t y = 0; y < h + 2; ++y)
    for (int32_t x = 0; x < w + 2; ++x) {
      int32_t sum = p(x, y) + p(x - 1, y) + p(x + 1, y) + p(x, y - 1) + p(x, y + 1);
      dst[y * (w + 2) + x] = static_cast<uint8_t>(std::min(255, sum));
    }
  out = result;
}

void place_glyph_sprite(Sprite& sprite, const Glyph& glyph, bool vertical) {
  sprite.alpha = true;
  // Vertical text turns the layout: the pen's x runs down the screen and each later line lies
  // further left.
  if (vertical) {
    sprite.x = add_saturated(glyph.origin_x, -int64_t{glyph.y});
    sprite.y = add_saturated(glyph.x, -int64_t{glyph.origin_y});
  } else {
    sprite.x = add_saturated(glyph.x, glyph.origin_x);
    sprite.y = add_saturated(glyph.y, -int64_t{glyph.origin_y});
  }
}
