// AVX-512 alpha over: sixteen pixels (eight pairs) per step, the pixels at the
// end of a row in one masked step. The other kernels are the AVX2 ones.
// Compiled with -mavx512f -mavx512bw and reached only after the CPU said it
// has both.
#include <immintrin.h>

#include "graphics/kernel_pixel.h"
#include "graphics/kernel_sets.h"

namespace {

using V = __m512i;

inline V alpha_bits() { return _mm512_set1_epi32(static_cast<int>(0xFF000000u)); }
inline V low_bytes() { return _mm512_set1_epi16(0x00FF); }

// As the AVX2 mix: (s * w + d * (256 - w)) >> 8 per byte, the even and the
// odd bytes in the low and the high halves of 16-bit lanes.
inline V mix(V s, V d, V w) {
  const V wd = _mm512_sub_epi16(_mm512_set1_epi16(256), w);
  const V even = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(s, low_bytes()), w),
                                  _mm512_mullo_epi16(_mm512_and_si512(d, low_bytes()), wd));
  const V odd = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(s, 8), w),
                                 _mm512_mullo_epi16(_mm512_srli_epi16(d, 8), wd));
  return _mm512_or_si512(_mm512_srli_epi16(even, 8), _mm512_and_si512(odd, _mm512_set1_epi16(-256)));
}

inline V alpha_weight(V s) {
  const V spread = _mm512_set4_epi32(0x800F800F, 0x800B800B, 0x80078007, 0x80038003);
  return _mm512_shuffle_epi8(s, spread);
}

// Bit i set where both pixels of pair i are opaque.
inline __mmask8 opaque_pairs(V s) {
  const V both = _mm512_set1_epi64(static_cast<long long>(0xFF000000FF000000ull));
  return _mm512_cmpeq_epi64_mask(_mm512_and_si512(s, both), both);
}

}  // namespace

void draw_row_avx512(uint32_t* dst, const uint32_t* src, int count) {
  if (count <= 0) return;
  const PairSplit split = split_pairs(dst, count, 4);
  if (split.head) draw_lone(dst++, *src++);
  int pairs = split.pairs;
  // Pairs up to the next 64-byte line of dst in one masked step, so the
  // steps after it store whole lines.
  if (const int ahead = static_cast<int>((64 - (reinterpret_cast<uintptr_t>(dst) & 63)) & 63) / 8;
      ahead > 0 && pairs >= ahead + 8) {
    const __mmask16 lanes = static_cast<__mmask16>((1u << (2 * ahead)) - 1);
    const V s = _mm512_maskz_loadu_epi32(lanes, src);
    const __mmask8 copy = opaque_pairs(s);
    const V mixed = mix(s, _mm512_maskz_loadu_epi32(lanes, dst), alpha_weight(s));
    _mm512_mask_storeu_epi32(dst, lanes, _mm512_mask_blend_epi64(copy, mixed, s));
    pairs -= ahead, dst += 2 * ahead, src += 2 * ahead;
  }
  for (; pairs >= 8; pairs -= 8, dst += 16, src += 16) {
    const V s = _mm512_loadu_si512(src);
    const __mmask8 copy = opaque_pairs(s);
    if (copy == 0xFF) {
      _mm512_storeu_si512(dst, s);
      continue;
    }
    if (_mm512_test_epi32_mask(s, alpha_bits()) == 0) continue;
    _mm512_storeu_si512(dst, _mm512_mask_blend_epi64(copy, mix(s, _mm512_loadu_si512(dst), alpha_weight(s)), s));
  }
  // The last pairs (at most seven) and the lone pixels after them, in masked
  // steps: a lone opaque pixel is copied, a paired one only with its partner.
  int paired = 2 * pairs;
  for (int rest = paired + split.tail; rest > 0; rest -= 16, dst += 16, src += 16, paired = 0) {
    const __mmask16 lanes = static_cast<__mmask16>(rest >= 16 ? 0xFFFF : (1u << rest) - 1);
    const __mmask16 lone = static_cast<__mmask16>(lanes & ~((1u << paired) - 1));
    const V s = _mm512_maskz_loadu_epi32(lanes, src);
    const __mmask16 opaque = _mm512_cmpeq_epi32_mask(_mm512_and_si512(s, alpha_bits()), alpha_bits());
    const __mmask16 partner = static_cast<__mmask16>(((opaque >> 1) & 0x5555) | ((opaque << 1) & 0xAAAA));
    const __mmask16 copy = static_cast<__mmask16>(opaque & ((opaque & partner) | lone));
    const V mixed = mix(s, _mm512_maskz_loadu_epi32(lanes, dst), alpha_weight(s));
    _mm512_mask_storeu_epi32(dst, lanes, _mm512_mask_blend_epi32(copy, mixed, s));
  }
}
