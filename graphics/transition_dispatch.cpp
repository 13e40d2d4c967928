// Chooses the transition kernels for this CPU and forwards the free functions.
#include "graphics/cpu_features.h"
#include "graphics/transition_sets.h"

const TransitionKernels& scalar_transition_kernels() { return scalar_transition_set; }

const TransitionKernels* sse2_transition_kernels() {
#if defined(__x86_64__)
  return &sse2_transition_set;
#else
  return nullptr;
#endif
}

const TransitionKernels* avx2_transition_kernels() {
#if defined(__x86_64__)
  if (cpu_has_avx2()) return &avx2_transition_set;
#endif
  return nullptr;
}

const TransitionKernels* avx512_transition_kernels() {
#if defined(__x86_64__)
  if (!cpu_has_avx512bw()) return nullptr;
  static const TransitionKernels set = [] {
    TransitionKernels k = avx2_transition_set;
    k.name = "avx512";
    k.blend_mask_soft = blend_mask_soft_avx512;
    return k;
  }();
  return &set;
#else
  return nullptr;
#endif
}

const TransitionKernels& transition_kernels() {
  static const TransitionKernels* const chosen = [] {
    if (const TransitionKernels* k = avx512_transition_kernels()) return k;
    if (const TransitionKernels* k = avx2_transition_kernels()) return k;
    if (const TransitionKernels* k = sse2_transition_kernels()) return k;
    return &scalar_transition_set;
  }();
  return *chosen;
}

void blend_fade(uint8_t* dst, const uint8_t* from, const uint8_t* to, int progress, int count) {
  transition_kernels().blend_fade(dst, from, to, progress, count);
}

void blend_mask(uint8_t* dst, const uint8_t* from, const uint8_t* to, const uint8_t* mask, int progress, int count) {
  transition_kernels().blend_mask(dst, from, to, mask, progress, count);
}

void blend_mask_soft(uint8_t* dst, const uint8_t* from, const uint8_t* to, const uint8_t* mask, int progress,
                     int count) {
  transition_kernels().blend_mask_soft(dst, from, to, mask, progress, count);
}
