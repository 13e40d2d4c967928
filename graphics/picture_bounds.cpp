// The bound on a picture's decoded size (see picture_bounds.h).
#include "graphics/picture_bounds.h"

#include <cstdio>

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
  const double bytes_needed = static_cast<double>(width) * static_cast<double>(height) * 4 + static_cast<double>(held_before);
  const double mib = bytes_needed / (1 << 20);
  const long long bound_mib = static_cast<long long>(kMaxDecodedBytes >> 20);
  // Just past the bound, MiB round to the bound itself: then bytes say it.
  const bool in_bytes = mib < static_cast<double>(bound_mib) + 0.5;
  char size[64], bound[64];
  if (in_bytes) {
    std::snprintf(size, sizeof size, "%.0f bytes", bytes_needed);
    std::snprintf(bound, sizeof bound, "%lld bytes (%lld MiB)", static_cast<long long>(kMaxDecodedBytes), bound_mib);
  } else {
    std::snprintf(size, sizeof size, "%.0f MiB", mib);
    std::snprintf(bound, sizeof bound, "%lld MiB", bound_mib);
  }
  fatal_error("picture too large: %lldx%lld, %s decoded%s%s (read are up to %s decoded)", static_cast<long long>(width),
              static_cast<long long>(height), size, held_before > 0 ? " with " : "", held_before > 0 ? held_as : "",
              bound);
}
