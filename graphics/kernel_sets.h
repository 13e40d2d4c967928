// The implementations behind pixel_kernels(); each unit defines its set as a
// constant, so nothing compiled for a wider instruction set runs before the
// CPU has been asked.
#pragma once
#include "graphics/pixel_kernels.h"

extern const PixelKernels scalar_kernel_set;
#if defined(__x86_64__)
extern const PixelKernels sse2_kernel_set;
extern const PixelKernels avx2_kernel_set;
// The AVX-512 set is the AVX2 one with this alpha over.
void draw_row_avx512(uint32_t* dst, const uint32_t* src, int count);
#endif
