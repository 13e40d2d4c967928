// Text: CP932 text drawn from the outlines of the platform's fonts. The
// glyph builder (glyph_builder.h) is what the rest of the engine uses: font
// and layout settings, a pen, and text drawn into an image or handed out
// as one sprite per character. Beneath it the composer lays lines out with
// the Japanese line-breaking sets (line_breaking.h) and the rasteriser turns
// 8x supersampled 1-bit glyphs into 8-bit coverage.
//   glyph_builder.h    GlyphBuilder: settings, pen, drawing and sprites
//   glyph_composer.h   (private) line layout and the line-breaking rules
//   glyph_rasterizer.h (private) coverage from the fonts' 1-bit bitmaps
//   glyph.h            (private) one laid-out character and the steps to a sprite
//   line_breaking.h    (private) the Japanese line-breaking character sets
#pragma once
#include "text/glyph_builder.h"
