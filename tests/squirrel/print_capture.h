// Collects what scripts print, for tests to compare.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "squirrel/squirrel.h"

namespace sqtest {

inline std::string& Printed() {
  static std::string text;
  return text;
}

inline void CapturePrint(HSQUIRRELVM, const SQChar* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  Printed() += buf;
}

}  // namespace sqtest
