// sqstdformat.h - printf-style formatting for the string library's format().
#pragma once
#include <cstddef>
#include <string>

#include "squirrel.h"

namespace sqstd {

// The values a format string consumes, by position (0 = first after the format).
class FormatArgs {
public:
  virtual ~FormatArgs() = default;
  virtual size_t count() const = 0;
  // Each returns false when the value has another type; numbers convert to each other.
  virtual bool integer(size_t i, SQInteger& out) const = 0;
  virtual bool real(size_t i, SQFloat& out) const = 0;
  virtual bool string(size_t i, std::string& out) const = 0;
};

// Formats `fmt` into `out`; returns nullptr, or the error message for the script.
const char* format(const char* fmt, size_t len, const FormatArgs& args, std::string& out);

}  // namespace sqstd
