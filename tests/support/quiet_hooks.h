// Puts on the engine's running VM a script whose hooks exist and do nothing,
// for the benchmarks and fuzzers that drive the stage without a game: image
// assignments then neither log a missing function nor change anything. The
// VM is the system VM's unit's (tests/support/units.h).
#pragma once
#include <cstdlib>

#include "sqbind/squat.h"

namespace test {

inline void install_quiet_hooks() {
  const char code[] = "function ImageHook(a) { return a; }\nfunction OnImageAssign(n) {}";
  HSQUIRRELVM vm = system_vm.vm;
  if (SQ_FAILED(sq_compilebuffer(vm, code, sizeof code - 1, "hooks", SQTrue))) std::abort();
  sq_pushroottable(vm);
  if (SQ_FAILED(sq_call(vm, 1, SQFalse, SQTrue))) std::abort();
  sq_settop(vm, 0);
}

}  // namespace test
