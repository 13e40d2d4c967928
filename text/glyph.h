// One laid-out character: its coverage (8-bit alpha, depth 1), the metrics
// the layout needs, its pen position and colour; and the three steps that
// turn a glyph into a drawable sprite.
#pragma once
#include <cstdint>

#include "graphics/image.h"

struct Glyph {
  Image coverage;          // depth 1; empty for a character without outline
  int32_t height = 0;      // the font's cell height
  int32_t ascent = 0;
  int32_t advance = 0;
  int32_t origin_x = 0;    // the coverage box's left edge right of the pen
  int32_t origin_y = 0;    // its top edge above the baseline
  int32_t x = 0;           // pen when added (line top), then on the baseline
  int32_t y = 0;
  uint32_t color = 0;      // 0x00RRGGBB
  int32_t code = 0;        // the character, for line breaking
};

// The colour with the coverage as straight alpha. An empty coverage leaves
// out as it was.
void glyph_to_sprite(Sprite& out, const Image& coverage, uint32_t colour);
// The coverage grown by one pixel on every side: each pixel plus its four
// neighbours, saturating at 255. An empty coverage leaves out as it was.
void dilate_coverage(Image& out, const Image& coverage);
// Alpha on and the offset from the glyph's pen and origin. Vertical text
// runs down the page with its lines to the left.
void place_glyph_sprite(Sprite& sprite, const Glyph& glyph, bool vertical);
