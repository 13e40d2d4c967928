// Chooses the transition kernels for this CPU and forwards the free functions.
#include "graphics/cpu_dispatch.h"
#include "graphics/transition_sets.h"

namespace {

struct TransitionFamily {
  using Set = TransitionKernels;
  static const Set& scalar() { return scalar_transition_set; }
#if defined(__x86_64__)
  static const Set& sse2() { return sse2_transition_set; }
  static const Set& avx2() { return avx2_transition_set; }
  // Returned by value: a copy of the AVX2 set with its own name and soft wipe, while the fade and
  // hard wipe stay the AVX2 ones.
  static Set avx512() {
    Set k = avx2_transition_set;
    k.name = "avx512";
    k.blend_mask_soft = blend_mask_soft_avx512;
    return k;
  }
#endif
};

using Dispatch = CpuDispatch<TransitionFamily>;

}  // namespace

// The scalar set exists in every build, so it alone comes back by reference; the others go through
// Dispatch.
const TransitionKernels& scalar_transition_kernels() { return scalar_transition_set; }
const TransitionKernels* sse2_transition_kernels() { return Dispatch::sse2(); }
const TransitionKernels* avx2_transition_kernels() { return Dispatch::avx2(); }
const TransitionKernels* avx512_transition_kernels() { return Dispatch::avx512(); }
const TransitionKernels& transition_kernels() { return Dispatch::chosen(); }

void blend_fade(uint8_t* dst, const uint8_t* from, const uint8_t* to, int progress, int count) {
  // Each call asks transition_kernels() for the chosen set and forwards the arguments unchanged,
  // so the clamping and block rules are those of that set.
  transition_kernels().blend_fade(dst, from, to, progress, count);
}

void blend_mask(uint8_t* dst, const uint8_t* from, const uint8_t* to, const uint8_t* mask, int progress, int count) {
  transition_kernels().blend_mask(dst, from, to, mask, progress, count);
}

void blend_mask_soft(uint8_t* dst, const uint8_t* from, const uint8_t* to, const uint8_t* mask, int progress,
                     int count) {
  transition_kernels().blend_mask_soft(dst, from, to, mask, progress, count);
}
