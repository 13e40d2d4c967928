// Saturating numbers from story words and save records (see word_numbers.h).
#include "storyscript/word_numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Kept in 64 bits so every comparison and clamp is made in 64 bits.
constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax = std::numeric_limits<int32_t>::max();

// Space, plus '\t' through '\r': tab, line feed, vertical tab, form feed and carriage return.
bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t clamp32(int64_t value) {
  return static_cast<int32_t>(value < kMin ? kMin : value > kMax ? kMax : value);
}

int32_t trunc32(double value) {
  if (std::isnan(value)) return 0;
  // Inside these limits the cast drops the fraction toward zero, so -1.9 gives -1.
  if (value <= double(kMin)) return int32_t(kMin);
  if (value >= double(kMax)) return int32_t(kMax);
  return static_cast<int32_t>(value);
}

int32_t read_digits(const char*& p) {
  int64_t value = 0;
  // Capping each step keeps value * 10 within 64 bits: "99999999999" gives 2147483647.
  for (; is_digit(*p); ++p) value = std::min<int64_t>(value * 10 + (*p - '0'), kMax);
  return static_cast<int32_t>(value);
}

int32_t read_signed(const char*& p) {
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t value = 0;
  // One past the largest magnitude, so "-2147483648" still reads exactly.
  for (; is_digit(*p); ++p) value = std::min<int64_t>(value * 10 + (*p - '0'), kMax + 1);
  // "-2147483649" caps at 2147483648 and clamps to -2147483648; a lone sign gives 0.
  return clamp32(negative ? -value : value);
}

int32_t read_integer(const std::string& text) {
  const char* p = text.c_str();
  while (is_white(*p)) ++p;
  return read_signed(p);
}

// "3" gives 3000; "5000000" gives 5000000000, clamped to 2147483647.
int32_t seconds_to_ms(const std::string& word) { return clamp32(int64_t(read_integer(word)) * 1000); }
