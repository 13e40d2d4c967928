// The bound on a picture's decoded size (see picture_bounds.h).
#include "graphics/picture_bounds.h"

#include "foundation/error.h"

void check_picture_size(int64_t width, int64_t height, int64_t decoded_before) {
  if (width <= 0 || height <= 0) return;
  const bool sides_fit = width <= kMaxPictureSide && height <= kMaxPictureSide;
  // Within the sides the product cannot overflow; beyond them it is not needed.
  const int64_t bytes = sides_fit ? width * height * 4 : 0;
  if (sides_fit && bytes + decoded_before <= kMaxDecodedBytes) return;
  const double mib = (static_cast<double>(width) * static_cast<double>(height) * 4 + static_cast<double>(decoded_before)) /
                     (1 << 20);
  fatal_error("picture too large: %lldx%lld, %.0f MiB decoded%s (read are up to %lld pixels on a side and %lld MiB)",
              static_cast<long long>(width), static_cast<long long>(height), mib,
              decoded_before > 0 ? " with the file's other pictures" : "", static_cast<long long>(kMaxPictureSide),
              static_cast<long long>(kMaxDecodedBytes >> 20));
}
