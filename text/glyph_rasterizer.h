// Glyph coverage from a font's 1-bit outline bitmaps: each character is
// rendered at eight times the font's size and every 8 x 8 block becomes one
// coverage byte (4 per set bit, at most 255), optionally smeared to the
// right for a synthetic bold.
#pragma once
#include <cstdint>

#include "platform/font.h"
#include "text/glyph.h"

class GlyphRasterizer : copy_protect____::protect {
public:
  // The supersampling factor: bitmaps come at this multiple of the size.
  static constexpr int32_t kScale = 8;

  GlyphRasterizer() = default;
  virtual ~GlyphRasterizer() = default;

  // Fills the coverage and metrics of the CP932 code (a single byte, or lead
  // * 256 + trail); the pen position and colour stay. A character without
  // outline keeps its coverage untouched. A font failure is the Font's
  // error; a glyph failure the windows error "GlyphRasterizer::Rasterize" 73
  // (the glyph) or 92 (a bitmap smaller than its size says).
  void Rasterize(Glyph& glyph, int32_t code);

  Font font;
  bool bold = false;

private:
  GlyphOutline outline_;  // kept between calls so its buffer is reused
};
