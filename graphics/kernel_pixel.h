// Per-pixel rules shared by the scalar reference and the SIMD kernels, which
// use them for the pixels at the ends of a row. Internal linkage throughout:
// the SIMD units are compiled with other instruction sets, and an inline
// function with external linkage could be merged across them.
#pragma once
#include <cstdint>

#include "graphics/blend_tables.h"

namespace {

// floor((s * a + d * (256 - a)) / 256) for bytes s, d and a weight 0 to 255.
inline uint32_t mix_byte(uint32_t s, uint32_t d, uint32_t a) {
  return (s * a + d * (256 - a)) >> 8;
}

inline uint32_t mix_pixel(uint32_t s, uint32_t d, uint32_t a) {
  uint32_t r = 0;
  for (int shift = 0; shift < 32; shift += 8)
    r |= mix_byte((s >> shift) & 255, (d >> shift) & 255, a) << shift;
  return r;
}

inline uint32_t alpha_of(uint32_t p) { return p >> 24; }

inline bool odd_address(const uint32_t* p) {
  return (reinterpret_cast<uintptr_t>(p) >> 2) & 1;
}

// How a row divides into a lone first pixel, pairs and lone last pixels when
// pairs run only while more than `keep` pixels remain and the first pixel
// goes alone on an odd address.
struct PairSplit {
  int head;
  int pairs;
  int tail;
};

inline PairSplit split_pairs(const uint32_t* dst, int count, int keep) {
  PairSplit split{};
  split.head = odd_address(dst) && count > keep ? 1 : 0;
  const int rest = count - split.head;
  split.pairs = rest > keep ? (rest - keep + 1) / 2 : 0;
  split.tail = rest - 2 * split.pairs;
  return split;
}

// draw_row: alpha over, the destination's alpha byte mixed like a colour.
inline void draw_lone(uint32_t* d, uint32_t s) {
  const uint32_t a = alpha_of(s);
  *d = a == 255 ? s : mix_pixel(s, *d, a);
}

inline void draw_pair(uint32_t* d, const uint32_t* s) {
  const uint32_t a0 = alpha_of(s[0]), a1 = alpha_of(s[1]);
  if (a0 == 255 && a1 == 255) {
    d[0] = s[0];
    d[1] = s[1];
  } else if (a0 != 0 || a1 != 0) {
    d[0] = mix_pixel(s[0], d[0], a0);
    d[1] = mix_pixel(s[1], d[1], a1);
  }
}

// layer_row: source over a destination with its own alpha.
inline uint32_t layer_colour(uint32_t s, uint32_t d, uint32_t a) {
  return mix_pixel(s, d, blend_weight_table[a * 256 + alpha_of(d)]) & 0x00FFFFFF;
}

inline uint32_t layer_lone_pixel(uint32_t s, uint32_t d, uint32_t a) {
  return layer_colour(s, d, a) | uint32_t{blend_alpha_table[a * 256 + alpha_of(d)]} << 24;
}

inline uint32_t layer_paired_pixel(uint32_t s, uint32_t d) {
  const uint32_t sa = alpha_of(s), da = alpha_of(d);
  return layer_colour(s, d, sa) | (255 - ((255 - sa) * (255 - da) >> 8)) << 24;
}

inline void layer_lone(uint32_t* d, uint32_t s) { *d = layer_lone_pixel(s, *d, alpha_of(s)); }

inline void layer_pair(uint32_t* d, const uint32_t* s) {
  const uint32_t a0 = alpha_of(s[0]), a1 = alpha_of(s[1]);
  if (a0 == 255 && a1 == 255) {
    d[0] = s[0];
    d[1] = s[1];
  } else if (a0 != 0 || a1 != 0) {
    d[0] = layer_paired_pixel(s[0], d[0]);
    d[1] = layer_paired_pixel(s[1], d[1]);
  }
}

// The effective alpha of a lone pixel at an opacity: the high word of the
// whole pixel times the opacity, so the colour bytes may carry one into it.
inline uint32_t lone_opacity_alpha(uint32_t s, int opacity) {
  return static_cast<uint32_t>((uint64_t{s} * static_cast<uint32_t>(opacity)) >> 32);
}

inline uint32_t paired_opacity_alpha(uint32_t s, int opacity) {
  return (alpha_of(s) * static_cast<uint32_t>(opacity)) >> 8;
}

inline void draw_opacity_lone(uint32_t* d, uint32_t s, int opacity) {
  *d = mix_pixel(s, *d, lone_opacity_alpha(s, opacity));
}

inline void draw_opacity_pair(uint32_t* d, const uint32_t* s, int opacity) {
  if (alpha_of(s[0]) == 0 && alpha_of(s[1]) == 0) return;
  d[0] = mix_pixel(s[0], d[0], paired_opacity_alpha(s[0], opacity));
  d[1] = mix_pixel(s[1], d[1], paired_opacity_alpha(s[1], opacity));
}

inline void layer_opacity_lone(uint32_t* d, uint32_t s, int opacity) {
  *d = layer_lone_pixel(s, *d, lone_opacity_alpha(s, opacity));
}

// Fill strength for opacities 1 to 255: 128 to 255 become 129 to 256.
inline uint32_t fill_strength(int opacity) {
  return static_cast<uint32_t>(opacity + opacity / 128);
}

inline uint32_t fill_opacity_pixel(uint32_t d, uint32_t colour, uint32_t o) {
  uint32_t r = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t db = (d >> shift) & 255, k = (colour >> shift) & 255;
    const uint32_t v = db - (db * o >> 8) + (k * o >> 8);
    r |= (v > 255 ? 255 : v) << shift;
  }
  const uint32_t da = alpha_of(d);
  const uint32_t v = da - (da * o >> 8) + o;
  return r | (v > 255 ? 255 : v) << 24;
}

inline uint32_t filter_pixel(uint32_t p, uint32_t add, uint32_t sub) {
  uint32_t r = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t v = ((p >> shift) & 255) + ((add >> shift) & 255);
    if (v > 255) v = 255;
    const uint32_t s = (sub >> shift) & 255;
    r |= (v > s ? v - s : 0) << shift;
  }
  return r;
}

inline uint32_t rgb24_pixel(const uint8_t* s) {
  return uint32_t{s[0]} | uint32_t{s[1]} << 8 | uint32_t{s[2]} << 16 | 0xFF000000u;
}

}  // namespace
