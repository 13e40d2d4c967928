// SSE2 row kernels: four pixels (two pairs) per step; the pixels at the ends
// of a row go through the scalar rules.
#include <emmintrin.h>

#include <cstring>

#include "graphics/kernel_pixel.h"
#include "graphics/kernel_sets.h"

namespace {

// memmove keeps overlapping source and destination rows correct; a count of zero or less writes
// nothing.
void blt_row_sse2(uint32_t* dst, const uint32_t* src, int count) {
  if (count > 0) std::memmove(dst, src, static_cast<size_t>(count) * 4);
}

// Without byte shuffles (SSSE3) a vector step gains nothing here.
void expand_rgb24_sse2(uint32_t* dst, const uint8_t* src, int count) {
  for (int i = 0; i < count; ++i) dst[i] = rgb24_pixel(src + 3 * i);
}

// The loads and stores are unaligned, so rows need no 16-byte alignment.
inline __m128i load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i alpha_bits() { return _mm_set1_epi32(static_cast<int>(0xFF000000u)); }
// A lane is all ones where the pixel's alpha byte is 255; in clear_mask, where it is 0.
inline __m128i opaque_mask(__m128i s) {
  return _mm_cmpeq_epi32(_mm_and_si128(s, alpha_bits()), alpha_bits());
}
inline __m128i clear_mask(__m128i s) {
  return _mm_cmpeq_epi32(_mm_and_si128(s, alpha_bits()), _mm_setzero_si128());
}
// A pixel's mask AND its partner's.
inline __m128i both_of_pair(__m128i m) {
  // _MM_SHUFFLE(2, 3, 0, 1) swaps lanes 0 with 1 and 2 with 3, so each lane is ANDed with its
  // neighbour in the pair.
  return _mm_and_si128(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
}
// movemask gathers the sixteen byte sign bits, so 0xFFFF means every lane is all ones.
inline bool all(__m128i m) { return _mm_movemask_epi8(m) == 0xFFFF; }
inline __m128i select(__m128i mask, __m128i a, __m128i b) {
  // A bitwise pick: bits of a where mask is set, bits of b elsewhere.
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

inline __m128i low_bytes() { return _mm_set1_epi16(0x00FF); }

// Every byte becomes (s * w + d * (256 - w)) >> 8, w being the 16-bit weight
// (0 to 256) in both halves of the byte's pixel. The even and the odd bytes
// are worked in the low and the high halves of 16-bit lanes.
inline __m128i mix(__m128i s, __m128i d, __m128i w) {
  // Each product and their sum stay below 2^16.
  const __m128i wd = _mm_sub_epi16(_mm_set1_epi16(256), w);
  // Masking with 0x00FF keeps bytes 0 and 2 of each pixel. For example, s 200, d 100 and w 128
  // give 25600 + 12800 = 38400, and 38400 >> 8 = 150.
  const __m128i even = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(s, low_bytes()), w),
                                     _mm_mullo_epi16(_mm_and_si128(d, low_bytes()), wd));
  // Shifting each 16-bit lane right by 8 brings bytes 1 and 3 down for the same products.
  const __m128i odd = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(s, 8), w),
                                    _mm_mullo_epi16(_mm_srli_epi16(d, 8), wd));
  // The odd sums already hold their result in their high byte, so clearing the low byte puts it
  // back in place.
  return _mm_or_si128(_mm_srli_epi16(even, 8), _mm_andnot_si128(low_bytes(), odd));
}
// A per-pixel 32-bit weight (below 2^16) in both halves of its word.
inline __m128i both_halves(__m128i w) { return _mm_or_si128(w, _mm_slli_epi32(w, 16)); }
// The weight tops out at 255, not 256, so mixing an opaque source over 0 gives 255 * 255 >> 8 =
// 254. That is why the callers copy opaque pixels instead.
inline __m128i alpha_weight(__m128i s) { return both_halves(_mm_srli_epi32(s, 24)); }
inline __m128i lo16(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i hi16(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

void draw_row_sse2(uint32_t* dst, const uint32_t* src, int count) {
  if (count <= 0) return;
  // A head pixel, when there is one, is drawn alone, then pairs two at a time, one leftover pair
  // through draw_pair, and the tail pixels alone.
  const PairSplit split = split_pairs(dst, count, 4);
  if (split.head) draw_lone(dst++, *src++);
  int pairs = split.pairs;
  for (; pairs >= 2; pairs -= 2, dst += 4, src += 4) {
    const __m128i s = load(src);
    const __m128i opaque = opaque_mask(s);
    // All four pixels are opaque: they replace the destination unchanged.
    if (all(opaque)) {
      store(dst, s);
      continue;
    }
    // All four are fully clear: the destination stays as it is.
    if (all(clear_mask(s))) continue;
    const __m128i d = load(dst);
    // An opaque pixel is copied only when its partner is opaque too; otherwise it is mixed at
    // weight 255.
    store(dst, select(both_of_pair(opaque), s, mix(s, d, alpha_weight(s))));
  }
  if (pairs) {
    draw_pair(dst, src);
    dst += 2, src += 2;
  }
  for (int i = 0; i < split.tail; ++i) draw_lone(dst++, *src++);
}

void draw_row_opacity_sse2(uint32_t* dst, const uint32_t* src, int count, int opacity) {
  if (count <= 0 || opacity <= 0) return;
  // Full opacity is the plain draw; opacity zero or below draws nothing.
  if (opacity >= 255) return draw_row_sse2(dst, src, count);
  const PairSplit split = split_pairs(dst, count, 2);
  if (split.head) draw_opacity_lone(dst++, *src++, opacity);
  const __m128i o = _mm_set1_epi16(static_cast<short>(opacity));
  int pairs = split.pairs;
  for (; pairs >= 2; pairs -= 2, dst += 4, src += 4) {
    const __m128i s = load(src);
    // Clear pixels would get weight 0, and mix would return d anyway, so skipping saves only the
    // work.
    if (all(clear_mask(s))) continue;
    // The weight is alpha * opacity >> 8. For example, alpha 255 at opacity 128 gives 32640 >> 8 =
    // 127.
    store(dst, mix(s, load(dst), _mm_srli_epi16(_mm_mullo_epi16(alpha_weight(s), o), 8)));
  }
  if (pairs) {
    draw_opacity_pair(dst, src, opacity);
    dst += 2, src += 2;
  }
  for (int i = 0; i < split.tail; ++i) draw_opacity_lone(dst++, *src++, opacity);
}

void blt_row_opacity_sse2(uint32_t* dst, const uint32_t* src, int count, int opacity) {
  if (count <= 0 || opacity <= 0) return;
  if (opacity >= 255) return blt_row_sse2(dst, src, count);
  const __m128i o = _mm_set1_epi16(static_cast<short>(opacity));
  int i = 0;
  // Every byte, alpha included, is mixed at the single weight opacity, which is between 1 and 254
  // here.
  for (; i + 4 <= count; i += 4) store(dst + i, mix(load(src + i), load(dst + i), o));
  for (; i < count; ++i) dst[i] = mix_pixel(src[i], dst[i], static_cast<uint32_t>(opacity));
}

// B, G, R mixed at the per-pixel weights w, the alpha bytes taken from alpha.
inline __m128i layer4(__m128i s, __m128i d, const uint32_t w[4], __m128i alpha) {
  // Each of the four weights is spread into both halves of its pixel's word before mixing.
  const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
  return select(alpha_bits(), alpha, mix(s, d, both_halves(weights)));
}

void layer_row_sse2(uint32_t* dst, const uint32_t* src, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = load(src + i);
    const __m128i copy = both_of_pair(opaque_mask(s));
    if (all(copy)) {
      store(dst + i, s);
      continue;
    }
    const __m128i keep = both_of_pair(clear_mask(s));
    if (all(keep)) continue;
    const __m128i d = load(dst + i);
    uint32_t w[4];
    // Without a gather, the four weights are looked up one by one, at source alpha * 256 +
    // destination alpha.
    for (int k = 0; k < 4; ++k) w[k] = blend_weight_table[alpha_of(src[i + k]) * 256 + alpha_of(dst[i + k])];
    // 255 - (255 - sA) * (255 - dA) / 256; the product fits the low 16 bits.
    const __m128i ns = _mm_srli_epi32(_mm_andnot_si128(s, alpha_bits()), 24);
    const __m128i nd = _mm_srli_epi32(_mm_andnot_si128(d, alpha_bits()), 24);
    // Both factors are at most 255, so the product fits the low 16 bits and the high half of each
    // lane stays zero.
    const __m128i product = _mm_srli_epi32(_mm_mullo_epi16(ns, nd), 8);
    // ANDNOT with the alpha bits stores 255 minus the shifted product. For example, alphas 128 and
    // 128 give 127 * 127 = 16129, 16129 >> 8 = 63, and an alpha of 192.
    const __m128i alpha = _mm_andnot_si128(_mm_slli_epi32(product, 24), alpha_bits());
    // Copy takes precedence over keep, and keep over the blend.
    store(dst + i, select(copy, s, select(keep, d, layer4(s, d, w, alpha))));
  }
  if (i + 2 <= count) {
    layer_pair(dst + i, src + i);
    i += 2;
  }
  if (i < count) layer_lone(dst + i, src[i]);
}

// The high word of each 32-bit lane times the opacity.
inline __m128i high_product(__m128i s, __m128i o) {
  const __m128i even = _mm_srli_epi64(_mm_mul_epu32(s, o), 32);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(s, 32), o);
  const __m128i odd_lanes = _mm_set_epi32(-1, 0, -1, 0);
  // The even products are shifted down and the odd ones already land in their lanes, so each lane
  // holds (s * o) >> 32. For example, 0xFF000000 at opacity 128 gives 0x7F.
  return select(odd_lanes, odd, even);
}

void layer_row_opacity_sse2(uint32_t* dst, const uint32_t* src, int count, int opacity) {
  if (count <= 0 || opacity <= 0) return;
  if (opacity >= 255) return layer_row_sse2(dst, src, count);
  const __m128i o = _mm_set1_epi32(opacity);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = load(src + i);
    const __m128i d = load(dst + i);
    // The aligned _mm_store_si128 and _mm_load_si128 need these arrays on 16-byte boundaries.
    alignas(16) uint32_t a[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(a), high_product(s, o));
    uint32_t w[4];
    alignas(16) uint32_t alpha[4];
    for (int k = 0; k < 4; ++k) {
      // The scaled source alpha and the destination alpha form one index, used for both the weight
      // and the resulting alpha.
      const uint32_t index = a[k] * 256 + alpha_of(dst[i + k]);
      w[k] = blend_weight_table[index];
      alpha[k] = uint32_t{blend_alpha_table[index]} << 24;
    }
    store(dst + i, layer4(s, d, w, _mm_load_si128(reinterpret_cast<const __m128i*>(alpha))));
  }
  for (; i < count; ++i) layer_opacity_lone(dst + i, src[i], opacity);
}

void fill_row_sse2(uint32_t* pixels, uint32_t value, int count) {
  int i = 0;
  // Pixels are written singly until the address is 16-byte aligned, as the aligned stores below
  // require.
  for (; i < count && (reinterpret_cast<uintptr_t>(pixels + i) & 15); ++i) pixels[i] = value;
  const __m128i v = _mm_set1_epi32(static_cast<int>(value));
  for (; i + 16 <= count; i += 16) {
    __m128i* p = reinterpret_cast<__m128i*>(pixels + i);
    _mm_store_si128(p, v);
    _mm_store_si128(p + 1, v);
    _mm_store_si128(p + 2, v);
    _mm_store_si128(p + 3, v);
  }
  for (; i + 4 <= count; i += 4) _mm_store_si128(reinterpret_cast<__m128i*>(pixels + i), v);
  for (; i < count; ++i) pixels[i] = value;
}

void fill_row_opacity_sse2(uint32_t* pixels, uint32_t colour, int count, int opacity) {
  if (count <= 0 || opacity <= 0) return;
  // Here the full-fill cut-off is 256, not 255 as in the other opacity kernels.
  if (opacity >= 256) return fill_row_sse2(pixels, colour, count);
  const uint32_t o = fill_strength(opacity);
  const auto part = [&](int shift) { return short((((colour >> shift) & 255) * o) >> 8); };
  // _mm_set_epi16 lists the highest lane first, so each pixel's B, G and R lanes add part(0),
  // part(8) and part(16), and its alpha lane adds o itself.
  const __m128i add = _mm_set_epi16(short(o), part(16), part(8), part(0), short(o), part(16), part(8), part(0));
  const __m128i strength = _mm_set1_epi16(short(o));
  const auto lay = [&](__m128i d16) {
    // d * o stays below 2^16 for o up to 256.
    return _mm_add_epi16(_mm_sub_epi16(d16, _mm_srli_epi16(_mm_mullo_epi16(d16, strength), 8)), add);
  };
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i d = load(pixels + i);
    // The pack saturates every lane to 0 to 255 and puts the four pixels back in their order.
    store(pixels + i, _mm_packus_epi16(lay(lo16(d)), lay(hi16(d))));
  }
  for (; i < count; ++i) pixels[i] = fill_opacity_pixel(pixels[i], colour, o);
}

void color_filter_row_sse2(uint32_t* pixels, int count, uint32_t add, uint32_t sub) {
  const __m128i a = _mm_set1_epi32(static_cast<int>(add));
  const __m128i s = _mm_set1_epi32(static_cast<int>(sub));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    // Every byte, alpha included, gets a saturating add and then a saturating subtract. For
    // example, 250 + 10 clamps to 255, and 255 - 20 gives 235.
    store(pixels + i, _mm_subs_epu8(_mm_adds_epu8(load(pixels + i), a), s));
    store(pixels + i + 4, _mm_subs_epu8(_mm_adds_epu8(load(pixels + i + 4), a), s));
  }
  for (; i < count; ++i) pixels[i] = filter_pixel(pixels[i], add, sub);
}

}  // namespace

// The entries follow the order of PixelKernels' fields; fill_row_sse2 fills two of the slots.
const PixelKernels sse2_kernel_set = {
    "sse2",
    blt_row_sse2,
    draw_row_sse2,
    layer_row_sse2,
    blt_row_opacity_sse2,
    draw_row_opacity_sse2,
    layer_row_opacity_sse2,
    fill_row_sse2,
    fill_row_opacity_sse2,
    color_filter_row_sse2,
    fill_row_sse2,
    expand_rgb24_sse2,
};
