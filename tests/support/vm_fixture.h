// Tests of the binding run on a freshly opened system_vm each, with printed
// text captured and the error log read back without its time stamps.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/module.h"
#include "sqbind/squat.h"
#include "tests/support/log_lines.h"

namespace sqbindtest {

// Compiles and runs code on system_vm with the root table as this; the result
// stays on the stack (null when the code failed, its error text in error).
void run_code(const std::string& code, const char* source, std::string& error);
// Pops that result as an integer (or a string), a marker when it is neither.
int32_t pop_int();
std::string pop_string();
// After a failed test: the error log and the last script error, which explain
// most failures on the VM.
void print_failure_context(const std::string& last_error);
// A native that fails the way engine code fails: through fatal_error.
SQInteger raise_engine_error(HSQUIRRELVM);

class VmTest : public testing::Test {
protected:
  // The units the fixture starts, by rank: the system VM; fixtures over this
  // one add theirs.
  virtual std::vector<Module> Units() const { return {kSystemVmUnit}; }
  void SetUp() override;
  void TearDown() override;

  HSQUIRRELVM vm() { return system_vm.vm; }
  // Compiles and runs code with the root table as this; the result stays on
  // the stack (null when the code failed).
  void Run(const std::string& code, const char* source = "test");
  // The same, giving the result as an integer (or a string).
  int32_t RunInt(const std::string& code);
  std::string RunString(const std::string& code);
  // Registers a native in the root table.
  void Native(const char* name, SQFUNCTION fn, const char* mask = nullptr, SQInteger count = 0);

  static std::vector<std::string> log() { return test::logged_messages(); }
  static std::string& printed();

private:
  std::string last_error_;
};

}  // namespace sqbindtest
