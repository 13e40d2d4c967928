// Row kernels: the per-pixel arithmetic behind every blit, fill and filter on
// depth-4 pixels (B, G, R, A bytes, straight alpha; 0xAARRGGBB as a word).
//
// Results are fixed bit for bit, rounding and pairing included: the blend
// kernels handle neighbouring pixels two at a time and short-cut opaque and
// transparent pairs, so whether a pixel is paired changes its result. Where
// the pairing depends on the position, it is the parity of the destination
// address in 32-bit words (pixel stores are aligned, so this is the parity of
// the pixel's index in its store).
//
// The free functions run the fastest implementation the CPU offers; every
// implementation equals the scalar reference.
#pragma once
#include <cstdint>

// Opaque copy; dst and src may overlap.
void blt_row(uint32_t* dst, const uint32_t* src, int count);
// Alpha over a destination treated as opaque (its alpha byte is mixed too).
void draw_row(uint32_t* dst, const uint32_t* src, int count);
// Alpha over a destination with its own alpha (through the blend tables).
void layer_row(uint32_t* dst, const uint32_t* src, int count);
void blt_row_opacity(uint32_t* dst, const uint32_t* src, int count, int opacity);
void draw_row_opacity(uint32_t* dst, const uint32_t* src, int count, int opacity);
void layer_row_opacity(uint32_t* dst, const uint32_t* src, int count, int opacity);

void fill_row(uint32_t* pixels, uint32_t value, int count);
// Full strength is 256 here; 1 to 255 lay the colour's B, G, R over the pixels.
void fill_row_opacity(uint32_t* pixels, uint32_t colour, int count, int opacity);
// Every byte b becomes max(0, min(255, b + add) - sub), add and sub being the
// bytes of the same position in the two words.
void color_filter_row(uint32_t* pixels, int count, uint32_t add, uint32_t sub);

// For the image readers.
void fill_pixels(uint32_t* pixels, uint32_t value, int count);
// B, G, R triples to B, G, R, 255 pixels.
void expand_rgb24(uint32_t* dst, const uint8_t* src, int count);

// One implementation of every kernel.
struct PixelKernels {
  const char* name;
  void (*blt_row)(uint32_t*, const uint32_t*, int);
  void (*draw_row)(uint32_t*, const uint32_t*, int);
  void (*layer_row)(uint32_t*, const uint32_t*, int);
  void (*blt_row_opacity)(uint32_t*, const uint32_t*, int, int);
  void (*draw_row_opacity)(uint32_t*, const uint32_t*, int, int);
  void (*layer_row_opacity)(uint32_t*, const uint32_t*, int, int);
  void (*fill_row)(uint32_t*, uint32_t, int);
  void (*fill_row_opacity)(uint32_t*, uint32_t, int, int);
  void (*color_filter_row)(uint32_t*, int, uint32_t, uint32_t);
  void (*fill_pixels)(uint32_t*, uint32_t, int);
  void (*expand_rgb24)(uint32_t*, const uint8_t*, int);
};

const PixelKernels& scalar_pixel_kernels();
// Null where the machine (or the build) lacks the instruction set.
const PixelKernels* sse2_pixel_kernels();
const PixelKernels* avx2_pixel_kernels();
const PixelKernels* avx512_pixel_kernels();
// The implementation the free functions use, chosen once.
const PixelKernels& pixel_kernels();
