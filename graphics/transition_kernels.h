// Transition kernels: one frame of a crossfade or a mask wipe between two
// full-screen pictures, byte by byte (B, G, R and A alike). Byte k of the
// output depends only on byte k of the inputs and on the progress a, 1 to 254
// in use (values outside 0 to 255 are clamped):
//   fade: (f * (255 - a) + t * a) >> 8, so equal bytes v show as v - 1;
//   mask: t where m + a >= 255, else f;
//   soft: w = clamp(m + 2a - 255, 0, 255), f + floor((t - f) * w / 256).
// The fade and the soft wipe work in blocks of 8 bytes, the hard wipe in
// blocks of 16; bytes after the last whole block are left alone, so a count
// below one block writes nothing.
//
// The free functions run the fastest implementation the CPU offers; every
// implementation equals the scalar reference.
#pragma once
#include <cstdint>

void blend_fade(uint8_t* dst, const uint8_t* from, const uint8_t* to, int progress, int count);
void blend_mask(uint8_t* dst, const uint8_t* from, const uint8_t* to, const uint8_t* mask, int progress, int count);
void blend_mask_soft(uint8_t* dst, const uint8_t* from, const uint8_t* to, const uint8_t* mask, int progress,
                     int count);

struct TransitionKernels {
  const char* name;
  void (*blend_fade)(uint8_t*, const uint8_t*, const uint8_t*, int, int);
  void (*blend_mask)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int, int);
  void (*blend_mask_soft)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int, int);
};

const TransitionKernels& scalar_transition_kernels();
// Null where the machine (or the build) lacks the instruction set.
const TransitionKernels* sse2_transition_kernels();
const TransitionKernels* avx2_transition_kernels();
const TransitionKernels* avx512_transition_kernels();
const TransitionKernels& transition_kernels();
