// AVX-512 soft wipe: 64 bytes per step, as the AVX2 one; the bytes after the
// last step go through the scalar rule. The other kernels are the AVX2 ones.
// Compiled with -mavx512f -mavx512bw and reached only after the CPU said it
// has both.
#include <immintrin.h>

#include <algorithm>

#include "graphics/transition_byte.h"
#include "graphics/transition_sets.h"

namespace {

using V = __m512i;

inline V lo16(V v) { return _mm512_unpacklo_epi8(v, _mm512_setzero_si512()); }
inline V hi16(V v) { return _mm512_unpackhi_epi8(v, _mm512_setzero_si512()); }

inline V weigh(V f, V t, V wf, V wt) {
  return _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(f, wf), _mm512_mullo_epi16(t, wt)), 8);
}

}  // namespace

void blend_mask_soft_avx512(uint8_t* dst, const uint8_t* from, const uint8_t* to, const uint8_t* mask,
                            int progress, int count) {
  const int a = clamp_progress(progress);
  const int n = whole_blocks(count, soft_block);
  // clamp(m + 2a - 255, 0, 255) by a saturating add or subtract.
  const V up = _mm512_set1_epi8(static_cast<char>(std::max(2 * a - 255, 0)));
  const V down = _mm512_set1_epi8(static_cast<char>(std::max(255 - 2 * a, 0)));
  const V whole = _mm512_set1_epi16(256);
  int i = 0;
  for (; i + 64 <= n; i += 64) {
    const V f = _mm512_loadu_si512(from + i), t = _mm512_loadu_si512(to + i);
    const V w = _mm512_subs_epu8(_mm512_adds_epu8(_mm512_loadu_si512(mask + i), up), down);
    const V wl = lo16(w), wh = hi16(w);
    const V lo = weigh(lo16(f), lo16(t), _mm512_sub_epi16(whole, wl), wl);
    const V hi = weigh(hi16(f), hi16(t), _mm512_sub_epi16(whole, wh), wh);
    _mm512_storeu_si512(dst + i, _mm512_packus_epi16(lo, hi));
  }
  for (; i < n; ++i) dst[i] = soft_byte(from[i], to[i], mask[i], a);
}
