// The bound on a picture's decoded size (see picture_bounds.h).
#include "graphics/picture_bounds.h"

#include "foundation/error.h"

int64_t decoded_bytes(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return 0;
  // Past the bound the exact figure is only for the message.
  if (width > kMaxDecodedBytes / 4 / height) return kMaxDecodedBytes + 1;
  return width * height * 4;
}

void check_picture_size(int64_t width, int64_t height, int64_t held_before, const char* held_as) {
  if (width <= 0 || height <= 0) return;
  if (held_before < 0) held_before = 0;
  const int64_t bytes = decoded_bytes(width, height);
  if (bytes <= kMaxDecodedBytes && held_before <= kMaxDecodedBytes - bytes) return;
  const double mib = (static_cast<double>(width) * static_cast<double>(height) * 4 + static_cast<double>(held_before)) /
                     (1 << 20);
  fatal_error("picture too large: %lldx%lld, %.0f MiB decoded%s%s (read are up to %lld MiB decoded)",
              static_cast<long long>(width), static_cast<long long>(height), mib, held_before > 0 ? " with " : "",
              held_before > 0 ? held_as : "", static_cast<long long>(kMaxDecodedBytes >> 20));
}
