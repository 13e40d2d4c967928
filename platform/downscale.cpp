// Area-average reduction (see downscale.h). Weights are the 8.8 integers
// below, not exact overlaps; for a destination no larger than the source
// the sums fit 32 bits, and 64-bit sums give the same results. Beyond that
// (a destination over twice the source) a pixel may cover no source column
// or row: it takes the nearest source pixel instead of dividing by zero.
#include "platform/downscale.h"

#include <algorithm>
#include <cstdint>

#include "graphics/image.h"

namespace {

// The weight of source index u in destination index x along one axis.
int64_t weight(int32_t e, int32_t u, int32_t u0, int32_t u1, int32_t x) {
  int64_t w = e;
  if (u == u0) w = static_cast<int64_t>(e) * (u + 1) - ((static_cast<int64_t>(e) * u) & ~int64_t{0xFF});
  if (u == u1) w = static_cast<int64_t>(x + 1) * 256 - static_cast<int64_t>(e) * u;
  return w;
}

}  // namespace

bool downscale_image(Image& dst, const Image& src) {
  if (dst.Depth() != 4 || src.Depth() != 4) return false;
  const int32_t dw = dst.Width(), dh = dst.Height(), dp = dst.Pitch();
  const int32_t sw = src.Width(), sh = src.Height(), sp = src.Pitch();
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return false;
  const int32_t ex = static_cast<int32_t>(int64_t{dw} * 256 / sw);
  const int32_t ey = static_cast<int32_t>(int64_t{dh} * 256 / sh);
  const int64_t sx = int64_t{sw} * 256 / dw, sy = int64_t{sh} * 256 / dh;
  const uint8_t* s = src.Data();
  uint8_t* d = dst.Data();
  for (int32_t y = 0; y < dh; ++y) {
    int32_t y0 = static_cast<int32_t>(std::max<int64_t>((y * sy) >> 8, 0));
    int32_t y1 = static_cast<int32_t>(std::min<int64_t>((((y + 1) * sy + 128) >> 8) - 1, sh - 1));
    uint8_t* out = d + static_cast<int64_t>(y) * dp;
    for (int32_t x = 0; x < dw; ++x, out += 4) {
      int32_t x0 = static_cast<int32_t>(std::max<int64_t>((x * sx) >> 8, 0));
      int32_t x1 = static_cast<int32_t>(std::min<int64_t>((((x + 1) * sx + 128) >> 8) - 1, sw - 1));
      int64_t b = 0, g = 0, r = 0, total = 0;
      for (int32_t v = y0; v <= y1; ++v) {
        int64_t wy = weight(ey, v, y0, y1, y);
        const uint8_t* p = s + static_cast<int64_t>(v) * sp + static_cast<int64_t>(x0) * 4;
        for (int32_t u = x0; u <= x1; ++u, p += 4) {
          int64_t w = weight(ex, u, x0, x1, x) * wy;
          b += w * p[0];
          g += w * p[1];
          r += w * p[2];
          total += w;
        }
      }
      if (total <= 0) {
        const uint8_t* p = s + static_cast<int64_t>(std::min(y0, sh - 1)) * sp +
                           static_cast<int64_t>(std::min(x0, sw - 1)) * 4;
        b = p[0], g = p[1], r = p[2], total = 1;
      }
      // Out of the domain, end weights can go negative: keep bytes in range.
      out[0] = static_cast<uint8_t>(std::clamp<int64_t>(b / total, 0, 255));
      out[1] = static_cast<uint8_t>(std::clamp<int64_t>(g / total, 0, 255));
      out[2] = static_cast<uint8_t>(std::clamp<int64_t>(r / total, 0, 255));
      out[3] = 255;
    }
  }
  return true;
}
