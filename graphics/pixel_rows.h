// Row conversion shared by the readers that decode to 24-bit rows.
#pragma once
#include <cstdint>

// B, G, R in, B, G, R, 255 out, `count` pixels.
inline void bgr_to_bgra(uint32_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t i = 0; i < count; ++i, src += 3)
    dst[i] = src[0] | src[1] << 8 | src[2] << 16 | 0xFF000000u;
}
