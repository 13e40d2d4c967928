// sqstdpath.cpp - the host's path converter; without one, bytes pass as they are.
#include "sqstdpath.h"

#include <vector>

#include "sqstdio.h"

namespace {

// Set once at start-up, before any script runs.
SQSTDPATHCONVERTER g_converter = nullptr;

std::string convert(const std::string& text, bool ispath) {
  if (!g_converter) return text;
  std::vector<SQChar> out(text.size() * 3 + 16);
  for (;;) {
    SQInteger need = g_converter(text.c_str(), ispath ? SQTrue : SQFalse, out.data(), (SQInteger)out.size());
    if (need < 0) return text;  // the converter gave up: keep the name rather than lose it
    if ((size_t)need < out.size()) return std::string(out.data(), (size_t)need);
    out.resize((size_t)need + 1);
  }
}

}  // namespace

extern "C" void sqstd_setpathconverter(SQSTDPATHCONVERTER f) { g_converter = f; }

namespace sqstd {

std::string system_path(const std::string& name) { return convert(name, true); }

std::string system_text(const std::string& text) { return convert(text, false); }

}  // namespace sqstd
