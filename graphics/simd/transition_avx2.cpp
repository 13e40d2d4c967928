// AVX2 transition kernels: 32 bytes per step, products in 16-bit lanes; the
// bytes after the last step go through the scalar rules. The unpacks and the
// pack both work within 128-bit halves, so the bytes come back in place.
// Compiled with -mavx2 and reached only after the CPU said it has AVX2.
#include <immintrin.h>

#include <algorithm>

#include "graphics/transition_byte.h"
#include "graphics/transition_sets.h"

namespace {

using V = __m256i;

inline V load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
inline void store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
inline V lo16(V v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
inline V hi16(V v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }

// (f * wf + t * wt) >> 8 per 16-bit lane; the sum stays below 2^16.
inline V weigh(V f, V t, V wf, V wt) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(f, wf), _mm256_mullo_epi16(t, wt)), 8);
}

void blend_fade_avx2(uint8_t* dst, const uint8_t* from, const uint8_t* to, int progress, int count) {
  const int a = clamp_progress(progress);
  const int n = whole_blocks(count, fade_block);
  const V wf = _mm256_set1_epi16(static_cast<short>(255 - a)), wt = _mm256_set1_epi16(static_cast<short>(a));
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const V f = load(from + i), t = load(to + i);
    store(dst + i, _mm256_packus_epi16(weigh(lo16(f), lo16(t), wf, wt), weigh(hi16(f), hi16(t), wf, wt)));
  }
  for (; i < n; ++i) dst[i] = fade_byte(from[i], to[i], static_cast<uint32_t>(a));
}

void blend_mask_avx2(uint8_t* dst, const uint8_t* from, const uint8_t* to, const uint8_t* mask, int progress,
                     int count) {
  const int a = clamp_progress(progress);
  const int n = whole_blocks(count, mask_block);
  const V add = _mm256_set1_epi8(static_cast<char>(a)), full = _mm256_set1_epi8(-1);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    // m + a reaches 255 exactly where the saturating sum is 255.
    const V take_to = _mm256_cmpeq_epi8(_mm256_adds_epu8(load(mask + i), add), full);
    store(dst + i, _mm256_blendv_epi8(load(from + i), load(to + i), take_to));
  }
  for (; i < n; ++i) dst[i] = mask_byte(from[i], to[i], mask[i], static_cast<uint32_t>(a));
}

// clamp(m + 2a - 255, 0, 255) for every mask byte: a saturating add of the
// shift when it is positive, a saturating subtract when it is negative.
struct SoftShift {
  explicit SoftShift(int a)
      : up(_mm256_set1_epi8(static_cast<char>(std::max(2 * a - 255, 0)))),
        down(_mm256_set1_epi8(static_cast<char>(std::max(255 - 2 * a, 0)))) {}
  V weights(V m) const { return _mm256_subs_epu8(_mm256_adds_epu8(m, up), down); }
  V up, down;
};

void blend_mask_soft_avx2(uint8_t* dst, const uint8_t* from, const uint8_t* to, const uint8_t* mask, int progress,
                          int count) {
  const int a = clamp_progress(progress);
  const int n = whole_blocks(count, soft_block);
  const SoftShift shift(a);
  const V whole = _mm256_set1_epi16(256);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const V f = load(from + i), t = load(to + i), w = shift.weights(load(mask + i));
    const V wl = lo16(w), wh = hi16(w);
    const V lo = weigh(lo16(f), lo16(t), _mm256_sub_epi16(whole, wl), wl);
    const V hi = weigh(hi16(f), hi16(t), _mm256_sub_epi16(whole, wh), wh);
    store(dst + i, _mm256_packus_epi16(lo, hi));
  }
  for (; i < n; ++i) dst[i] = soft_byte(from[i], to[i], mask[i], a);
}

}  // namespace

const TransitionKernels avx2_transition_set = {
    "avx2",
    blend_fade_avx2,
    blend_mask_avx2,
    blend_mask_soft_avx2,
};
