// The scalar reference of the transition kernels: the rules byte by byte.
#include "graphics/transition_byte.h"
#include "graphics/transition_kernels.h"
#include "graphics/transition_sets.h"

namespace {

void blend_fade_scalar(uint8_t* dst, const uint8_t* from, const uint8_t* to, int progress, int count) {
  const uint32_t a = static_cast<uint32_t>(clamp_progress(progress));
  // Only whole 8-byte blocks are written: count 13 writes bytes 0 to 7, and a count of zero or
  // below writes nothing.
  const int n = whole_blocks(count, fade_block);
  for (int i = 0; i < n; ++i) dst[i] = fade_byte(from[i], to[i], a);
}

void blend_mask_scalar(uint8_t* dst, const uint8_t* from, const uint8_t* to, const uint8_t* mask, int progress,
                       int count) {
  const uint32_t a = static_cast<uint32_t>(clamp_progress(progress));
  const int n = whole_blocks(count, mask_block);
  for (int i = 0; i < n; ++i) dst[i] = mask_byte(from[i], to[i], mask[i], a);
}

void blend_mask_soft_scalar(uint8_t* dst, const uint8_t* from, const uint8_t* to, const uint8_t* mask,
                            int progress, int count) {
  const int a = clamp_progress(progress);
  const int n = whole_blocks(count, soft_block);
  // For m 128 and a 100, w is 128 + 200 - 255 = 73. Then f 255 and t 0 give 255 + (-18615 >> 8) =
  // 255 - 73 = 182, because the shift rounds down.
  for (int i = 0; i < n; ++i) dst[i] = soft_byte(from[i], to[i], mask[i], a);
}

}  // namespace

const TransitionKernels scalar_transition_set = {
    "scalar",
    blend_fade_scalar,
    blend_mask_scalar,
    blend_mask_soft_scalar,
};
