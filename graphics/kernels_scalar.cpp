// The scalar reference of every row kernel: the rules written out plainly,
// pixel by pixel. The SIMD kernels are tested against these.
#include <cstring>

#include "graphics/kernel_pixel.h"
#include "graphics/kernel_sets.h"

namespace {

// memmove keeps overlapping rows correct, and the early return stops a negative count from
// becoming a huge size_t length.
void blt_row_scalar(uint32_t* dst, const uint32_t* src, int count) {
  if (count <= 0) return;
  std::memmove(dst, src, static_cast<size_t>(count) * 4);
}

// The split changes the result: draw_lone copies a pixel of alpha 255, but draw_pair mixes it
// unless its partner is opaque too. An odd dst with 9 pixels gives 1 lone, 2 pairs (8 left, then
// 6, then 4) and 4 lone, the same as split_pairs(dst, 9, 4).
void draw_row_scalar(uint32_t* dst, const uint32_t* src, int count) {
  if (odd_address(dst) && count > 4) {
    draw_lone(dst++, *src++);
    --count;
  }
  for (; count > 4; count -= 2, dst += 2, src += 2) draw_pair(dst, src);
  for (; count > 0; --count) draw_lone(dst++, *src++);
}

// Pairs start at the first pixel with no alignment step. An odd count ends with one pixel that
// takes its alpha from the tables, where paired pixels compute theirs.
void layer_row_scalar(uint32_t* dst, const uint32_t* src, int count) {
  for (; count >= 2; count -= 2, dst += 2, src += 2) layer_pair(dst, src);
  if (count == 1) layer_lone(dst, *src);
}

// Source alpha is ignored; opacity alone weighs each byte. With opacity 128, s 200 and d 100 give
// (25600 + 12800) >> 8 = 150.
void blt_row_opacity_scalar(uint32_t* dst, const uint32_t* src, int count, int opacity) {
  if (opacity <= 0) return;
  if (opacity >= 255) return blt_row_scalar(dst, src, count);
  for (int i = 0; i < count; ++i) dst[i] = mix_pixel(src[i], dst[i], static_cast<uint32_t>(opacity));
}

// The threshold here is 2, not 4: an odd dst with 3 pixels gives 1 lone and 2 lone. Lone and
// paired pixels derive alpha differently, so they can differ by one.
void draw_row_opacity_scalar(uint32_t* dst, const uint32_t* src, int count, int opacity) {
  if (opacity <= 0) return;
  if (opacity >= 255) return draw_row_scalar(dst, src, count);
  if (odd_address(dst) && count > 2) {
    draw_opacity_lone(dst++, *src++, opacity);
    --count;
  }
  for (; count > 2; count -= 2, dst += 2, src += 2) draw_opacity_pair(dst, src, opacity);
  for (; count > 0; --count) draw_opacity_lone(dst++, *src++, opacity);
}

// Every pixel goes through the lone, table-based rule; this path forms no pairs.
void layer_row_opacity_scalar(uint32_t* dst, const uint32_t* src, int count, int opacity) {
  if (opacity <= 0) return;
  if (opacity >= 255) return layer_row_scalar(dst, src, count);
  for (int i = 0; i < count; ++i) layer_opacity_lone(dst + i, src[i], opacity);
}

void fill_row_scalar(uint32_t* pixels, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) pixels[i] = value;
}

void fill_row_opacity_scalar(uint32_t* pixels, uint32_t colour, int count, int opacity) {
  if (opacity <= 0) return;
  // The cut is 256, not 255: opacity 255 has strength 256, which gives the colour's bytes with
  // alpha 255 rather than a copy of the colour's own alpha.
  if (opacity >= 256) return fill_row_scalar(pixels, colour, count);
  const uint32_t o = fill_strength(opacity);
  for (int i = 0; i < count; ++i) pixels[i] = fill_opacity_pixel(pixels[i], colour, o);
}

// Per byte, alpha included: add first and clamp at 255, then subtract and clamp at 0.
void color_filter_row_scalar(uint32_t* pixels, int count, uint32_t add, uint32_t sub) {
  for (int i = 0; i < count; ++i) pixels[i] = filter_pixel(pixels[i], add, sub);
}

void expand_rgb24_scalar(uint32_t* dst, const uint8_t* src, int count) {
  for (int i = 0; i < count; ++i) dst[i] = rgb24_pixel(src + 3 * i);
}

}  // namespace

// The entries are positional and follow PixelKernels' field order; fill_row_scalar fills both the
// fill_row and the fill_pixels entries.
const PixelKernels scalar_kernel_set = {
    "scalar",
    blt_row_scalar,
    draw_row_scalar,
    layer_row_scalar,
    blt_row_opacity_scalar,
    draw_row_opacity_scalar,
    layer_row_opacity_scalar,
    fill_row_scalar,
    fill_row_opacity_scalar,
    color_filter_row_scalar,
    fill_row_scalar,
    expand_rgb24_scalar,
};
