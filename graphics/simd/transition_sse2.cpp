// SSE2 transition kernels: 16 bytes per step, products in 16-bit lanes; the
// bytes after the last step go through the scalar rules.
#include <emmintrin.h>

#include "graphics/transition_byte.h"
#include "graphics/transition_sets.h"

namespace {

using V = __m128i;

inline V load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
inline void store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
inline V lo16(V v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline V hi16(V v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

// (f * wf + t * wt) >> 8 per 16-bit lane; the sum stays below 2^16.
inline V weigh(V f, V t, V wf, V wt) {
  // Both products fit a 16-bit lane as unsigned values. The fade weights sum to 255 and the soft
  // ones to 256, so the sum is at most 255 * 256 = 65280. After the logical shift it is at most
  // 255, which packus keeps unchanged.
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(f, wf), _mm_mullo_epi16(t, wt)), 8);
}

void blend_fade_sse2(uint8_t* dst, const uint8_t* from, const uint8_t* to, int progress, int count) {
  const int a = clamp_progress(progress);
  // n is a multiple of 8 while each vector step takes 16, so up to 8 bytes are left to the scalar
  // loop. Count 27 gives n 24: one vector step covers bytes 0 to 15, fade_byte covers 16 to 23,
  // and 24 to 26 stay untouched.
  const int n = whole_blocks(count, fade_block);
  const V wf = _mm_set1_epi16(static_cast<short>(255 - a)), wt = _mm_set1_epi16(static_cast<short>(a));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const V f = load(from + i), t = load(to + i);
    store(dst + i, _mm_packus_epi16(weigh(lo16(f), lo16(t), wf, wt), weigh(hi16(f), hi16(t), wf, wt)));
  }
  for (; i < n; ++i) dst[i] = fade_byte(from[i], to[i], static_cast<uint32_t>(a));
}

void blend_mask_sse2(uint8_t* dst, const uint8_t* from, const uint8_t* to, const uint8_t* mask, int progress,
                     int count) {
  const int a = clamp_progress(progress);
  // Blocks of 16 match the vector width, so n needs no scalar tail.
  const int n = whole_blocks(count, mask_block);
  const V add = _mm_set1_epi8(static_cast<char>(a)), full = _mm_set1_epi8(-1);
  for (int i = 0; i < n; i += 16) {
    // m + a reaches 255 exactly where the saturating sum is 255.
    const V take_to = _mm_cmpeq_epi8(_mm_adds_epu8(load(mask + i), add), full);
    // Bytes where the compare gave all ones come from to, the rest from from. With m 200, a 60
    // saturates to 255 and takes to, while a 54 gives 254 and keeps from.
    store(dst + i, _mm_or_si128(_mm_and_si128(take_to, load(to + i)), _mm_andnot_si128(take_to, load(from + i))));
  }
}

inline V soft_weights(V m16, V shift) {
  // m runs 0 to 255 and shift -255 to 255, so w stays within -255 to 510, and the signed 16-bit
  // max and min clamp it as soft_weight does.
  const V w = _mm_add_epi16(m16, shift);
  return _mm_min_epi16(_mm_max_epi16(w, _mm_setzero_si128()), _mm_set1_epi16(255));
}

void blend_mask_soft_sse2(uint8_t* dst, const uint8_t* from, const uint8_t* to, const uint8_t* mask, int progress,
                          int count) {
  const int a = clamp_progress(progress);
  const int n = whole_blocks(count, soft_block);
  const V shift = _mm_set1_epi16(static_cast<short>(2 * a - 255)), whole = _mm_set1_epi16(256);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const V f = load(from + i), t = load(to + i), m = load(mask + i);
    const V wl = soft_weights(lo16(m), shift), wh = soft_weights(hi16(m), shift);
    // Weights 256 - w and w give (f * (256 - w) + t * w) >> 8, the form equal to soft_byte.
    const V lo = weigh(lo16(f), lo16(t), _mm_sub_epi16(whole, wl), wl);
    const V hi = weigh(hi16(f), hi16(t), _mm_sub_epi16(whole, wh), wh);
    store(dst + i, _mm_packus_epi16(lo, hi));
  }
  for (; i < n; ++i) dst[i] = soft_byte(from[i], to[i], mask[i], a);
}

}  // namespace

const TransitionKernels sse2_transition_set = {
    "sse2",
    blend_fade_sse2,
    blend_mask_sse2,
    blend_mask_soft_sse2,
};
