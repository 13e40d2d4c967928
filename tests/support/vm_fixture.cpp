// VmTest: a fresh system_vm per test with its printed text (see vm_fixture.h).
#include "tests/support/vm_fixture.h"

#include <cstdio>

#include "foundation/error.h"
#include "sqbind/hooks.h"
#include "tests/support/units.h"

namespace sqbindtest {

void run_code(const std::string& code, const char* source, std::string& error) {
  HSQUIRRELVM vm = system_vm.vm;
  // The stack height is saved so a failed compile or call can put the stack back exactly.
  const SQInteger top = sq_gettop(vm);
  if (SQ_SUCCEEDED(sq_compilebuffer(vm, code.c_str(), SQInteger(code.size()), source, SQTrue))) {
    sq_pushroottable(vm);
    // With retval the call leaves the compiled closure under the result; removing it at -2 leaves
    // exactly one value above top.
    if (SQ_SUCCEEDED(sq_call(vm, 1, SQTrue, SQTrue))) {
      sq_remove(vm, -2);
      return;
    }
  }
  // Kept for the failure printout, not logged: tests count the log's lines.
  sq_getlasterror(vm);
  sq_tostring(vm, -1);
  error = system_vm.GetString(-1, "");
  // The stack is reset to top and a null is pushed, so on failure too exactly one value waits for
  // pop_int or pop_string.
  sq_settop(vm, top);
  sq_pushnull(vm);
}

int32_t pop_int() {
  // -12345 is the marker returned when the value on top is not an integer.
  const int32_t value = system_vm.GetInt(-1, -12345);
  sq_pop(system_vm.vm, 1);
  return value;
}

std::string pop_string() {
  std::string value = system_vm.GetString(-1, "(none)");
  sq_pop(system_vm.vm, 1);
  return value;
}

void print_failure_context(const std::string& last_error) {
  for (const std::string& line : test::logged_messages()) std::printf("ERROR.txt: %s\n", line.c_str());
  if (!last_error.empty()) std::printf("last script error: %s\n", last_error.c_str());
}

std::string& VmTest::printed() {
  // A function-level static, so the capture-free print sink lambda can reach it without holding
  // this.
  static std::string text;
  return text;
}

void VmTest::SetUp() {
  printed().clear();
  set_print_sink([](const char* text) { printed() += text; });
  // Units() is virtual, so a derived fixture's extra units start here; they are ranked by
  // test::Units and ended in TearDown.
  test::start_units(Units());
}

void VmTest::TearDown() {
  // The context is printed before the units end, and only for a test that has already failed.
  if (HasFailure()) print_failure_context(last_error_);
  test::end_units();
  set_print_sink(nullptr);
}

void VmTest::Run(const std::string& code, const char* source) { run_code(code, source, last_error_); }

int32_t VmTest::RunInt(const std::string& code) {
  Run(code);
  return pop_int();
}

std::string VmTest::RunString(const std::string& code) {
  Run(code);
  return pop_string();
}

void VmTest::Native(const char* name, SQFUNCTION fn, const char* mask, SQInteger count) {
  Squat::Section section(system_vm);
  sq_pushroottable(vm());
  // The native is set on the root table pushed just above, at -1.
  system_vm.Func(-1, name, fn, mask, count);
}

SQInteger raise_engine_error(HSQUIRRELVM) { fatal_error("engine failure"); }

}  // namespace sqbindtest
