// Installs the engine's path converter (the one the program installs at
// start-up) for one test.
#pragma once
#include "sqbind/path_converter.h"
#include "squirrel/sqstdio.h"

namespace test {

struct EnginePaths {
  EnginePaths() { sqstd_setpathconverter(engine_path_converter); }
  ~EnginePaths() { sqstd_setpathconverter(nullptr); }
};

}  // namespace test
