// The path converter the engine hands the io library: the foundation's
// CP932-to-system conversion.
#pragma once
#include <cstring>
#include <string>

#include "foundation/codepage.h"
#include "foundation/file_system.h"
#include "squirrel/sqstdio.h"

namespace test {

inline SQInteger engine_path_converter(const SQChar* text, SQBool ispath, SQChar* out, SQInteger outsize) {
  std::string r = ispath ? system_path(text) : cp932_to_utf8(text);
  if ((SQInteger)r.size() < outsize) std::memcpy(out, r.c_str(), r.size() + 1);
  return (SQInteger)r.size();
}

// Installs the engine's converter for one test.
struct EnginePaths {
  EnginePaths() { sqstd_setpathconverter(engine_path_converter); }
  ~EnginePaths() { sqstd_setpathconverter(nullptr); }
};

}  // namespace test
