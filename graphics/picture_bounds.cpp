// The bound on a picture's decoded size (see picture_bounds.h).
#include "graphics/picture_bounds.h"

#include <cstdio>
#include <string>

#include "foundation/error.h"

namespace {

// These are per thread, so a scope counts only in checks on its own thread; the name is that of
// the innermost live scope.
thread_local int64_t held_by_scopes = 0;
thread_local const char* held_by_scopes_as = nullptr;
// The stop check is one for all threads, unlike the scope totals.
decode_stop_check stop_check = nullptr;

}  // namespace

// Negative bytes count as zero. Each scope saves the name it replaces and restores it on
// destruction, so nested scopes give the outer name back as they end.
picture_held_scope::picture_held_scope(int64_t bytes, const char* held_as)
    : bytes_(bytes > 0 ? bytes : 0), held_as_(held_by_scopes_as) {
  held_by_scopes += bytes_;
  held_by_scopes_as = held_as;
}

picture_held_scope::~picture_held_scope() {
  held_by_scopes -= bytes_;
  held_by_scopes_as = held_as_;
}

int64_t bytes_held_by_load() { return held_by_scopes; }

void set_decode_stop_check(decode_stop_check check) { stop_check = check; }
bool decode_should_stop() { return stop_check && stop_check(); }

// Dividing first avoids overflowing width * height * 4. For 20000x20000, 67108864 / 20000 is 3355,
// which is less than 20000, so the result is the bound + 1.
int64_t decoded_bytes(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return 0;
  // Past the bound the exact figure is only for the message.
  if (width > kMaxDecodedBytes / 4 / height) return kMaxDecodedBytes + 1;
  return width * height * 4;
}

// Scope bytes are added only while held_before is within the bound, which keeps the sum from
// overflowing; the test below subtracts rather than adds for the same reason.
void check_picture_size(int64_t width, int64_t height, int64_t held_before, const char* held_as) {
  if (width <= 0 || height <= 0) return;
  if (held_before < 0) held_before = 0;
  std::string held_what = held_before > 0 ? held_as : "";
  if (held_by_scopes > 0) {
    held_what += (held_what.empty() ? "" : " and ") + std::string(held_by_scopes_as ? held_by_scopes_as : "");
    held_before = held_before > kMaxDecodedBytes ? held_before : held_before + held_by_scopes;
  }
  const int64_t bytes = decoded_bytes(width, height);
  if (bytes <= kMaxDecodedBytes && held_before <= kMaxDecodedBytes - bytes) return;
  // Uses double so the message gives the real product even when decoded_bytes has saturated.
  const double bytes_needed = static_cast<double>(width) * static_cast<double>(height) * 4 + static_cast<double>(held_before);
  const double mib = bytes_needed / (1 << 20);
  const long long bound_mib = static_cast<long long>(kMaxDecodedBytes >> 20);
  // Just past the bound, MiB round to the bound itself: then bytes say it.
  const bool in_bytes = mib < static_cast<double>(bound_mib) + 0.5;
  char size[64], exact[64] = "";
  if (in_bytes) {
    std::snprintf(size, sizeof size, "%.0f bytes", bytes_needed);
    std::snprintf(exact, sizeof exact, ", %lld bytes", static_cast<long long>(kMaxDecodedBytes));
  } else {
    std::snprintf(size, sizeof size, "%.0f MiB", mib);
  }
  // The " with ..." part appears only when some held bytes exist and a name for them is known.
  const bool with = held_before > 0 && !held_what.empty();
  fatal_error("picture too large: %lldx%lld, %s decoded%s%s (read are up to %lld MiB decoded%s)",
              static_cast<long long>(width), static_cast<long long>(height), size, with ? " with " : "",
              with ? held_what.c_str() : "", bound_mib, exact);
}
