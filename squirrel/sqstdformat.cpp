// sqstdformat.cpp - format(): the C library's conversions over 32-bit integers and single floats.
#include "sqstdformat.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace sqstd {
namespace {

constexpr size_t kMaxDigits = 2;      // width and precision take at most two digits
constexpr size_t kMaxSpecLength = 20;

bool is_flag(char c) { return c != '\0' && std::strchr("-+ #0", c) != nullptr; }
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

}  // namespace

const char* format(const char* fmt, size_t len, const FormatArgs& args, std::string& out) {
  out.clear();
  size_t next_arg = 0;
  size_t i = 0;
  while (i < len) {
    if (fmt[i] != '%') {
      out += fmt[i++];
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
    size_t digits = 0;
    while (is_digit(at(i))) {
      ++i;
      if (++digits > kMaxDigits) return "width format too long";
    }
    if (at(i) == '.') {
      ++i;
      digits = 0;
      while (is_digit(at(i))) {
        ++i;
        if (++digits > kMaxDigits) return "precision format too long";
      }
    }
    if (i - start > kMaxSpecLength) return "format too long";
    if (next_arg >= args.count()) return "not enough paramters for the given format string";
    std::string spec(fmt + start, i - start);
    char conv = at(i++);
    switch (conv) {
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c': {
        SQInteger v;
        if (!args.integer(next_arg, v)) return "integer expected for the specified format";
        spec += conv;
        if (conv == 'c')
          append_printf(out, spec, static_cast<int>(static_cast<unsigned char>(v)));
        else if (conv == 'd' || conv == 'i')
          append_printf(out, spec, static_cast<int>(v));
        else
          append_printf(out, spec, static_cast<unsigned>(v));
        break;
      }
      case 'f': case 'e': case 'E': case 'g': case 'G': {
        SQFloat v;
        if (!args.real(next_arg, v)) return "float expected for the specified format";
        spec += conv;
        append_printf(out, spec, static_cast<double>(v));
        break;
      }
      case 's': {
        std::string v;
        if (!args.string(next_arg, v)) return "string expected for the specified format";
        spec += conv;
        append_printf(out, spec, v.c_str());  // a string ends at its first NUL, as in C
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
