// Per-byte rules of the transition kernels, shared by the scalar reference
// and the SIMD units (for the bytes after their last vector step). Internal
// linkage: the SIMD units are compiled for other instruction sets.
#pragma once
#include <cstdint>

namespace {

constexpr int fade_block = 8;
constexpr int mask_block = 16;
constexpr int soft_block = 8;

// The bytes a kernel of this block size writes: whole blocks only.
inline int whole_blocks(int count, int block) { return count > 0 ? count - count % block : 0; }

inline int clamp_progress(int a) { return a < 0 ? 0 : a > 255 ? 255 : a; }

inline uint8_t fade_byte(uint32_t f, uint32_t t, uint32_t a) {
  return static_cast<uint8_t>((f * (255 - a) + t * a) >> 8);
}

inline uint8_t mask_byte(uint32_t f, uint32_t t, uint32_t m, uint32_t a) { return m + a >= 255 ? t : f; }

inline uint32_t soft_weight(int m, int a) {
  const int w = m + 2 * a - 255;
  return static_cast<uint32_t>(w < 0 ? 0 : w > 255 ? 255 : w);
}

// f + floor((t - f) * w / 256) equals (f * (256 - w) + t * w) >> 8, whose
// terms stay unsigned and below 2^16: the SIMD units use that form.
inline uint8_t soft_byte(int f, int t, int m, int a) {
  const int w = static_cast<int>(soft_weight(m, a));
  return static_cast<uint8_t>(f + ((t - f) * w >> 8));
}

}  // namespace
