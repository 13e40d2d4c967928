// Opens the engine's VM with a script whose hooks exist and do nothing, for
// the benchmarks and fuzzers that drive the stage without a game: image
// assignments then neither log a missing function nor change anything.
#pragma once
#include <cstdlib>

#include "sqbind/squat.h"

namespace test {

inline void open_vm_with_quiet_hooks() {
  open_system_vm();
  const char code[] = "function ImageHook(a) { return a; }\nfunction OnImageAssign(n) {}";
  HSQUIRRELVM vm = system_vm.vm;
  if (SQ_FAILED(sq_compilebuffer(vm, code, sizeof code - 1, "hooks", SQTrue))) std::abort();
  sq_pushroottable(vm);
  if (SQ_FAILED(sq_call(vm, 1, SQFalse, SQTrue))) std::abort();
  sq_settop(vm, 0);
}

}  // namespace test
