// Script file names to system paths for the io library (see path_converter.h).
#include "sqbind/path_converter.h"

#include <cstring>
#include <string>

#include "foundation/codepage.h"
#include "foundation/file_system.h"

SQInteger engine_path_converter(const SQChar* text, SQBool ispath, SQChar* out, SQInteger outsize) {
  const std::string r = ispath ? system_path(text) : cp932_to_utf8(text);
  if (static_cast<SQInteger>(r.size()) < outsize) std::memcpy(out, r.c_str(), r.size() + 1);
  return static_cast<SQInteger>(r.size());
}
