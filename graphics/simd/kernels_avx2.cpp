// AVX2 row kernels: eight pixels (four pairs) per step, table lookups by
// gather; the pixels at the ends of a row go through masked steps or the
// scalar rules.
// Compiled with -mavx2 and reached only after the CPU said it has AVX2.
#include <immintrin.h>

#include <cstring>

#include "graphics/kernel_pixel.h"
#include "graphics/kernel_sets.h"

namespace {

using V = __m256i;

inline V load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
inline void store(uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }

inline V alpha_bits() { return _mm256_set1_epi32(static_cast<int>(0xFF000000u)); }
inline V opaque_mask(V s) { return _mm256_cmpeq_epi32(_mm256_and_si256(s, alpha_bits()), alpha_bits()); }
inline V clear_mask(V s) { return _mm256_cmpeq_epi32(_mm256_and_si256(s, alpha_bits()), _mm256_setzero_si256()); }
// Both pixels of each aligned pair opaque.
inline V opaque_pairs(V s) {
  const V both = _mm256_set1_epi64x(static_cast<long long>(0xFF000000FF000000ull));
  return _mm256_cmpeq_epi64(_mm256_and_si256(s, both), both);
}
// A pixel's mask AND its partner's.
inline V both_of_pair(V m) { return _mm256_and_si256(m, _mm256_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1))); }
inline bool all(V m) { return _mm256_movemask_epi8(m) == -1; }
inline V select(V mask, V a, V b) { return _mm256_blendv_epi8(b, a, mask); }

// The lanes below n, for the last pixels of a row.
inline V first_lanes(int n) { return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)); }
inline V load_first(const uint32_t* p, V lanes) { return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), lanes); }
inline void store_first(uint32_t* p, V lanes, V v) { _mm256_maskstore_epi32(reinterpret_cast<int*>(p), lanes, v); }

inline V low_bytes() { return _mm256_set1_epi16(0x00FF); }

// Every byte becomes (s * w + d * (256 - w)) >> 8, w being the 16-bit weight
// (0 to 256) in both halves of the byte's pixel. The even and the odd bytes
// are worked in the low and the high halves of 16-bit lanes.
inline V mix(V s, V d, V w) {
  // Each product and their sum stay below 2^16.
  const V wd = _mm256_sub_epi16(_mm256_set1_epi16(256), w);
  const V even = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(s, low_bytes()), w),
                                  _mm256_mullo_epi16(_mm256_and_si256(d, low_bytes()), wd));
  const V odd = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(s, 8), w),
                                 _mm256_mullo_epi16(_mm256_srli_epi16(d, 8), wd));
  return _mm256_or_si256(_mm256_srli_epi16(even, 8), _mm256_andnot_si256(low_bytes(), odd));
}
// Each pixel's alpha in both 16-bit halves of its word.
inline V alpha_weight(V s) {
  const V spread = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1,
                                    3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
  return _mm256_shuffle_epi8(s, spread);
}
inline V lo16(V v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
inline V hi16(V v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
// A per-pixel 32-bit weight (below 2^16) in both halves of its word.
inline V both_halves(V w) { return _mm256_or_si256(w, _mm256_slli_epi32(w, 16)); }

// Byte table lookups without reading past the table: gather the aligned word
// that holds each entry, then shift the entry down.
inline V gather_bytes(const uint8_t* table, V index) {
  const V words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), _mm256_srli_epi32(index, 2), 4);
  const V shift = _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(3)), 3);
  return _mm256_and_si256(_mm256_srlv_epi32(words, shift), _mm256_set1_epi32(255));
}

// The high word of each 32-bit lane times the opacity.
inline V high_product(V s, V o) {
  const V even = _mm256_srli_epi64(_mm256_mul_epu32(s, o), 32);
  const V odd = _mm256_mul_epu32(_mm256_srli_epi64(s, 32), o);
  return _mm256_blend_epi32(even, odd, 0xAA);
}

void blt_row_avx2(uint32_t* dst, const uint32_t* src, int count) {
  if (count > 0) std::memmove(dst, src, static_cast<size_t>(count) * 4);
}

void draw_row_avx2(uint32_t* dst, const uint32_t* src, int count) {
  if (count <= 0) return;
  const PairSplit split = split_pairs(dst, count, 4);
  if (split.head) draw_lone(dst++, *src++);
  int pairs = split.pairs;
  for (; pairs >= 4; pairs -= 4, dst += 8, src += 8) {
    const V s = load(src);
    const V pair_opaque = opaque_pairs(s);
    if (all(pair_opaque)) {
      store(dst, s);
      continue;
    }
    if (_mm256_testz_si256(s, alpha_bits())) continue;
    store(dst, select(pair_opaque, s, mix(s, load(dst), alpha_weight(s))));
  }
  // The last pairs and the lone pixels after them, in masked steps.
  int paired = 2 * pairs;
  for (int rest = paired + split.tail; rest > 0; rest -= 8, dst += 8, src += 8, paired = 0) {
    const V lanes = first_lanes(rest);
    const V lone = _mm256_andnot_si256(first_lanes(paired), lanes);
    const V s = load_first(src, lanes);
    const V opaque = opaque_mask(s);
    const V copy = _mm256_and_si256(opaque, _mm256_or_si256(both_of_pair(opaque), lone));
    store_first(dst, lanes, select(copy, s, mix(s, load_first(dst, lanes), alpha_weight(s))));
  }
}

void draw_row_opacity_avx2(uint32_t* dst, const uint32_t* src, int count, int opacity) {
  if (count <= 0 || opacity <= 0) return;
  if (opacity >= 255) return draw_row_avx2(dst, src, count);
  const PairSplit split = split_pairs(dst, count, 2);
  if (split.head) draw_opacity_lone(dst++, *src++, opacity);
  const V o = _mm256_set1_epi16(static_cast<short>(opacity));
  int pairs = split.pairs;
  for (; pairs >= 4; pairs -= 4, dst += 8, src += 8) {
    const V s = load(src);
    if (_mm256_testz_si256(s, alpha_bits())) continue;
    store(dst, mix(s, load(dst), _mm256_srli_epi16(_mm256_mullo_epi16(alpha_weight(s), o), 8)));
  }
  // The last pairs and the lone pixels after them, in masked steps.
  const V o32 = _mm256_set1_epi32(opacity);
  int paired = 2 * pairs;
  for (int rest = paired + split.tail; rest > 0; rest -= 8, dst += 8, src += 8, paired = 0) {
    const V lanes = first_lanes(rest);
    const V lone = _mm256_andnot_si256(first_lanes(paired), lanes);
    const V s = load_first(src, lanes);
    const V w = select(lone, both_halves(high_product(s, o32)),
                       _mm256_srli_epi16(_mm256_mullo_epi16(alpha_weight(s), o), 8));
    store_first(dst, lanes, mix(s, load_first(dst, lanes), w));
  }
}

void blt_row_opacity_avx2(uint32_t* dst, const uint32_t* src, int count, int opacity) {
  if (count <= 0 || opacity <= 0) return;
  if (opacity >= 255) return blt_row_avx2(dst, src, count);
  const V o = _mm256_set1_epi16(static_cast<short>(opacity));
  int i = 0;
  for (; i + 8 <= count; i += 8) store(dst + i, mix(load(src + i), load(dst + i), o));
  if (i < count) {
    const V lanes = first_lanes(count - i);
    store_first(dst + i, lanes, mix(load_first(src + i, lanes), load_first(dst + i, lanes), o));
  }
}

// B, G, R mixed at the per-pixel weights w, the alpha bytes taken from alpha.
inline V layer8(V s, V d, V w, V alpha) {
  return select(alpha_bits(), alpha, mix(s, d, both_halves(w)));
}

void layer_row_avx2(uint32_t* dst, const uint32_t* src, int count) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const V s = load(src + i);
    const V copy = both_of_pair(opaque_mask(s));
    if (all(copy)) {
      store(dst + i, s);
      continue;
    }
    if (_mm256_testz_si256(s, alpha_bits())) continue;
    const V keep = both_of_pair(clear_mask(s));
    const V d = load(dst + i);
    const V sa = _mm256_srli_epi32(s, 24), da = _mm256_srli_epi32(d, 24);
    const V w = gather_bytes(blend_weight_table.data(), _mm256_or_si256(_mm256_slli_epi32(sa, 8), da));
    // 255 - (255 - sA) * (255 - dA) / 256; the product fits the low 16 bits.
    const V ns = _mm256_srli_epi32(_mm256_andnot_si256(s, alpha_bits()), 24);
    const V nd = _mm256_srli_epi32(_mm256_andnot_si256(d, alpha_bits()), 24);
    const V product = _mm256_srli_epi32(_mm256_mullo_epi16(ns, nd), 8);
    const V alpha = _mm256_andnot_si256(_mm256_slli_epi32(product, 24), alpha_bits());
    store(dst + i, select(copy, s, select(keep, d, layer8(s, d, w, alpha))));
  }
  for (; i + 2 <= count; i += 2) layer_pair(dst + i, src + i);
  if (i < count) layer_lone(dst + i, src[i]);
}

void layer_row_opacity_avx2(uint32_t* dst, const uint32_t* src, int count, int opacity) {
  if (count <= 0 || opacity <= 0) return;
  if (opacity >= 255) return layer_row_avx2(dst, src, count);
  const V o = _mm256_set1_epi32(opacity);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const V s = load(src + i);
    const V d = load(dst + i);
    const V index = _mm256_or_si256(_mm256_slli_epi32(high_product(s, o), 8), _mm256_srli_epi32(d, 24));
    const V w = gather_bytes(blend_weight_table.data(), index);
    const V alpha = _mm256_slli_epi32(gather_bytes(blend_alpha_table.data(), index), 24);
    store(dst + i, layer8(s, d, w, alpha));
  }
  for (; i < count; ++i) layer_opacity_lone(dst + i, src[i], opacity);
}

void fill_row_avx2(uint32_t* pixels, uint32_t value, int count) {
  int i = 0;
  for (; i < count && (reinterpret_cast<uintptr_t>(pixels + i) & 31); ++i) pixels[i] = value;
  const V v = _mm256_set1_epi32(static_cast<int>(value));
  for (; i + 16 <= count; i += 16) {
    V* p = reinterpret_cast<V*>(pixels + i);
    _mm256_store_si256(p, v);
    _mm256_store_si256(p + 1, v);
  }
  for (; i + 8 <= count; i += 8) _mm256_store_si256(reinterpret_cast<V*>(pixels + i), v);
  for (; i < count; ++i) pixels[i] = value;
}

void fill_row_opacity_avx2(uint32_t* pixels, uint32_t colour, int count, int opacity) {
  if (count <= 0 || opacity <= 0) return;
  if (opacity >= 256) return fill_row_avx2(pixels, colour, count);
  const uint32_t o = fill_strength(opacity);
  const auto part = [&](int shift) { return short((((colour >> shift) & 255) * o) >> 8); };
  const V add = _mm256_set_epi16(short(o), part(16), part(8), part(0), short(o), part(16), part(8), part(0),
                                 short(o), part(16), part(8), part(0), short(o), part(16), part(8), part(0));
  const V strength = _mm256_set1_epi16(short(o));
  const auto lay = [&](V d16) {
    // d * o stays below 2^16 for o up to 256.
    return _mm256_add_epi16(_mm256_sub_epi16(d16, _mm256_srli_epi16(_mm256_mullo_epi16(d16, strength), 8)), add);
  };
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const V d = load(pixels + i);
    store(pixels + i, _mm256_packus_epi16(lay(lo16(d)), lay(hi16(d))));
  }
  for (; i < count; ++i) pixels[i] = fill_opacity_pixel(pixels[i], colour, o);
}

void color_filter_row_avx2(uint32_t* pixels, int count, uint32_t add, uint32_t sub) {
  const V a = _mm256_set1_epi32(static_cast<int>(add));
  const V s = _mm256_set1_epi32(static_cast<int>(sub));
  int i = 0;
  for (; i + 8 <= count; i += 8) store(pixels + i, _mm256_subs_epu8(_mm256_adds_epu8(load(pixels + i), a), s));
  for (; i < count; ++i) pixels[i] = filter_pixel(pixels[i], add, sub);
}

void expand_rgb24_avx2(uint32_t* dst, const uint8_t* src, int count) {
  const V spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                    0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int i = 0;
  // Each step reads 28 bytes for the 24 it uses; stop while that stays inside.
  for (; i + 10 <= count; i += 8) {
    const uint8_t* p = src + 3 * i;
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
    const V bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
    store(dst + i, _mm256_or_si256(_mm256_shuffle_epi8(bytes, spread), alpha_bits()));
  }
  for (; i < count; ++i) dst[i] = rgb24_pixel(src + 3 * i);
}

}  // namespace

const PixelKernels avx2_kernel_set = {
    "avx2",
    blt_row_avx2,
    draw_row_avx2,
    layer_row_avx2,
    blt_row_opacity_avx2,
    draw_row_opacity_avx2,
    layer_row_opacity_avx2,
    fill_row_avx2,
    fill_row_opacity_avx2,
    color_filter_row_avx2,
    fill_row_avx2,
    expand_rgb24_avx2,
};
