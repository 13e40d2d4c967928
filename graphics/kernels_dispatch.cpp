// Chooses the row kernels for this CPU and forwards the free functions.
#include "graphics/cpu_dispatch.h"
#include "graphics/kernel_sets.h"

namespace {

struct PixelFamily {
  using Set = PixelKernels;
  static const Set& scalar() { return scalar_kernel_set; }
#if defined(__x86_64__)
  static const Set& sse2() { return sse2_kernel_set; }
  static const Set& avx2() { return avx2_kernel_set; }
  // Returned by value, unlike the other sets: a copy of the AVX2 set in which only the name and
  // draw_row differ, so every other row kernel under AVX-512 is the AVX2 one.
  static Set avx512() {
    Set k = avx2_kernel_set;
    k.name = "avx512";
    k.draw_row = draw_row_avx512;
    return k;
  }
#endif
};

using Dispatch = CpuDispatch<PixelFamily>;

}  // namespace

// The scalar set is returned straight from its constant, not through Dispatch; the wider sets come
// back from CpuDispatch as pointers.
const PixelKernels& scalar_pixel_kernels() { return scalar_kernel_set; }
const PixelKernels* sse2_pixel_kernels() { return Dispatch::sse2(); }
const PixelKernels* avx2_pixel_kernels() { return Dispatch::avx2(); }
const PixelKernels* avx512_pixel_kernels() { return Dispatch::avx512(); }
const PixelKernels& pixel_kernels() { return Dispatch::chosen(); }

// Each free function asks pixel_kernels() on every call and passes its arguments on unchanged, so
// the chosen set alone decides the result, including what happens on a zero or negative count or
// an out-of-range opacity.
void blt_row(uint32_t* dst, const uint32_t* src, int count) { pixel_kernels().blt_row(dst, src, count); }
void draw_row(uint32_t* dst, const uint32_t* src, int count) { pixel_kernels().draw_row(dst, src, count); }
void layer_row(uint32_t* dst, const uint32_t* src, int count) { pixel_kernels().layer_row(dst, src, count); }

void blt_row_opacity(uint32_t* dst, const uint32_t* src, int count, int opacity) {
  pixel_kernels().blt_row_opacity(dst, src, count, opacity);
}
void draw_row_opacity(uint32_t* dst, const uint32_t* src, int count, int opacity) {
  pixel_kernels().draw_row_opacity(dst, src, count, opacity);
}
void layer_row_opacity(uint32_t* dst, const uint32_t* src, int count, int opacity) {
  pixel_kernels().layer_row_opacity(dst, src, count, opacity);
}

void fill_row(uint32_t* pixels, uint32_t value, int count) { pixel_kernels().fill_row(pixels, value, count); }
void fill_row_opacity(uint32_t* pixels, uint32_t colour, int count, int opacity) {
  pixel_kernels().fill_row_opacity(pixels, colour, count, opacity);
}
// Unlike the other kernels, the count comes before the two colours here, and the set's entry takes
// the same order.
void color_filter_row(uint32_t* pixels, int count, uint32_t add, uint32_t sub) {
  pixel_kernels().color_filter_row(pixels, count, add, sub);
}
void fill_pixels(uint32_t* pixels, uint32_t value, int count) { pixel_kernels().fill_pixels(pixels, value, count); }
void expand_rgb24(uint32_t* dst, const uint8_t* src, int count) {
  pixel_kernels().expand_rgb24(dst, src, count);
}
