// Sums and differences of coordinates that scripts may set to anything: past
// the ends of the 32-bit range they stop there instead of overflowing.
#pragma once
#include <cstdint>
#include <limits>

constexpr int32_t saturate32(int64_t value) {
  constexpr int64_t low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value < low ? low : value > high ? high : value);
}
constexpr int32_t add_saturated(int32_t a, int64_t b) { return saturate32(int64_t{a} + b); }
