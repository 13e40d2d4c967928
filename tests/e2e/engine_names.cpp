// The names the engine registers, read from its own registry and VM (see engine_names.h).
#include "tests/e2e/engine_names.h"

#include <fstream>
#include <sstream>

#include "squirrel/sqstdio.h"
#include "squirrel/sqstdmath.h"
#include "squirrel/sqstdstring.h"
#include "squirrel/sqstdsystem.h"

namespace e2e {

// Binary mode keeps the file's bytes as stored, so CR LF line ends reach the caller unchanged.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::set<std::string> keys_of_top(HSQUIRRELVM vm) {
  std::set<std::string> names;
  const SQInteger top = sq_gettop(vm);
  // sq_next needs an iterator slot above the table; null starts the walk, and the table is then at
  // -2.
  sq_pushnull(vm);
  while (SQ_SUCCEEDED(sq_next(vm, -2))) {
    const SQChar* key = nullptr;
    // Each successful sq_next pushes key and value; keys that are not strings are skipped.
    if (SQ_SUCCEEDED(sq_getstring(vm, -2, &key))) names.insert(key);
    sq_pop(vm, 2);
  }
  // Dropping back to the saved top removes the iterator and leaves the caller's stack as it was.
  sq_settop(vm, top);
  return names;
}

std::set<std::string> root_names(HSQUIRRELVM vm) {
  sq_pushroottable(vm);
  std::set<std::string> names = keys_of_top(vm);
  sq_pop(vm, 1);
  return names;
}

std::set<std::string> library_names() {
  // The sqstd_register_* calls add their names to the table on top of the stack, so the root table
  // is pushed first and popped once all four are in.
  HSQUIRRELVM vm = sq_open(1024);
  sq_pushroottable(vm);
  sqstd_register_stringlib(vm);
  sqstd_register_mathlib(vm);
  sqstd_register_iolib(vm);
  sqstd_register_systemlib(vm);
  sq_pop(vm, 1);
  std::set<std::string> names = root_names(vm);
  sq_close(vm);
  return names;
}

}  // namespace e2e
