// sqstdformat.cpp - format(): the C library's conversions over 32-bit integers and single floats.
#include "sqstdformat.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace sqstd {
namespace {

constexpr size_t kMaxDigits = 2;      // width and precision take at most two digits
constexpr size_t kMaxSpecLength = 20;

bool is_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <typename T>
void append_printf(std::string& out, const std::string& spec, T value) {
  char small[160];
  int n = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, n);
    return;
  }
  std::vector<char> big(n + 1);
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  out.append(big.data(), n);
}

// Integer conversions without the C library's stream machinery: the same
// text as printf for every flag, width and precision a spec can hold.
void append_integer(std::string& out, const char* flags, size_t nflags, int width, int prec, char conv, SQInteger v) {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  for (size_t k = 0; k < nflags; k++) {
    switch (flags[k]) {
      case '-': left = true; break;
      case '+': plus = true; break;
      case ' ': space = true; break;
      case '#': alt = true; break;
      default: zero = true; break;
    }
  }
  bool is_signed = conv == 'd' || conv == 'i';
  bool negative = is_signed && v < 0;
  uint32_t u = is_signed ? (negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v)) : static_cast<uint32_t>(v);
  unsigned base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10;
  const char* digitset = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  char digits[16];
  int nd = 0;
  // Constant divisors: the compiler turns them into multiplies and shifts.
  if (base == 10)
    for (uint32_t x = u; x; x /= 10) digits[nd++] = static_cast<char>('0' + x % 10);
  else if (base == 16)
    for (uint32_t x = u; x; x >>= 4) digits[nd++] = digitset[x & 15];
  else
    for (uint32_t x = u; x; x >>= 3) digits[nd++] = static_cast<char>('0' + (x & 7));
  int mindigits = prec < 0 ? 1 : prec;
  int zeros = mindigits > nd ? mindigits - nd : 0;
  if (alt && base == 8 && zeros == 0 && (nd == 0 || digits[nd - 1] != '0')) zeros = 1;
  const char* prefix = "";
  if (negative) prefix = "-";
  else if (is_signed && plus) prefix = "+";
  else if (is_signed && space) prefix = " ";
  else if (alt && base == 16 && u != 0) prefix = conv == 'X' ? "0X" : "0x";
  int plen = static_cast<int>(std::strlen(prefix));
  int body = plen + zeros + nd;
  int pad = width > body ? width - body : 0;
  if (zero && !left && prec < 0) {
    zeros += pad;
    pad = 0;
  }
  if (!left && pad) out.append(static_cast<size_t>(pad), ' ');
  if (plen) out.append(prefix, static_cast<size_t>(plen));
  if (zeros) out.append(static_cast<size_t>(zeros), '0');
  std::reverse(digits, digits + nd);
  out.append(digits, static_cast<size_t>(nd));
  if (left && pad) out.append(static_cast<size_t>(pad), ' ');
}

int parse_number(const char* p, const char* end) {
  int n = 0;
  for (; p < end; p++) n = n * 10 + (*p - '0');
  return n;
}

}  // namespace

const char* format(const char* fmt, size_t len, const FormatArgs& args, std::string& out) {
  out.clear();
  size_t next_arg = 0;
  size_t i = 0;
  while (i < len) {
    if (fmt[i] != '%') {
      // A run of plain text goes in at once.
      const void* pct = std::memchr(fmt + i, '%', len - i);
      size_t end = pct ? static_cast<size_t>(static_cast<const char*>(pct) - fmt) : len;
      out.append(fmt + i, end - i);
      i = end;
      continue;
    }
    if (i + 1 < len && fmt[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // A spec is flags, up to two width digits, then '.' and up to two precision digits.
    size_t start = i++;
    auto at = [&](size_t k) { return k < len ? fmt[k] : '\0'; };
    while (is_flag(at(i))) ++i;
    size_t flags_end = i;
    size_t digits = 0;
    while (is_digit(at(i))) {
      ++i;
      if (++digits > kMaxDigits) return "width format too long";
    }
    int width = parse_number(fmt + flags_end, fmt + i);
    int prec = -1;
    if (at(i) == '.') {
      ++i;
      size_t prec_start = i;
      digits = 0;
      while (is_digit(at(i))) {
        ++i;
        if (++digits > kMaxDigits) return "precision format too long";
      }
      prec = parse_number(fmt + prec_start, fmt + i);
    }
    if (i - start > kMaxSpecLength) return "format too long";
    if (next_arg >= args.count()) return "not enough paramters for the given format string";
    // The C library's spec, for the conversions that go through it.
    auto spec = [&] { return std::string(fmt + start, i - start); };
    char conv = at(i++);
    switch (conv) {
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c': {
        SQInteger v;
        if (!args.integer(next_arg, v)) return "integer expected for the specified format";
        if (conv == 'c') {
          append_printf(out, spec(), static_cast<int>(static_cast<unsigned char>(v)));
        } else {
          append_integer(out, fmt + start + 1, flags_end - start - 1, width, prec, conv, v);
        }
        break;
      }
      case 'f': case 'e': case 'E': case 'g': case 'G': {
        SQFloat v;
        if (!args.real(next_arg, v)) return "float expected for the specified format";
        append_printf(out, spec(), static_cast<double>(v));
        break;
      }
      case 's': {
        static thread_local std::string v;  // keeps its room from call to call
        if (!args.string(next_arg, v)) return "string expected for the specified format";
        if (i - start == 2) {  // plain %s
          out.append(v.c_str());  // a string ends at its first NUL, as in C
          if (v.capacity() > 4096) std::string().swap(v);
          break;
        }
        append_printf(out, spec(), v.c_str());
        if (v.capacity() > 4096) std::string().swap(v);
        break;
      }
      default:
        return "invalid format";
    }
    ++next_arg;
  }
  return nullptr;
}

}  // namespace sqstd
