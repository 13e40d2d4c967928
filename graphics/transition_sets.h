// The implementations behind transition_kernels(), one constant per unit.
#pragma once
#include "graphics/transition_kernels.h"

extern const TransitionKernels scalar_transition_set;
#if defined(__x86_64__)
extern const TransitionKernels sse2_transition_set;
extern const TransitionKernels avx2_transition_set;
// The AVX-512 set is the AVX2 one with this soft wipe.
void blend_mask_soft_avx512(uint8_t* dst, const uint8_t* from, const uint8_t* to, const uint8_t* mask, int progress,
                            int count);
#endif
