// The implementations behind transition_kernels(), one constant per unit.
#pragma once
#include "graphics/transition_kernels.h"

extern const TransitionKernels scalar_transition_set;
#if defined(__x86_64__)
extern const TransitionKernels sse2_transition_set;
extern const TransitionKernels avx2_transition_set;
#endif
