// ApiTest: a freshly set-up script API per test (see api_fixture.h).
#include "tests/scriptapi/api_fixture.h"

#include <filesystem>
#include <fstream>

#include "scriptapi/system_api.h"
#include "shell/game_script.h"
#include "tests/support/vm_fixture.h"

namespace apitest {

std::vector<Module> ApiTest::Units() const {
  // The stage fixture's units, plus the script API unit.
  std::vector<Module> units = StageTest::Units();
  units.push_back(kScriptApiUnit);
  return units;
}

void ApiTest::TearDown() {
  // The failed test's last script error is printed with its context.
  if (HasFailure()) sqbindtest::print_failure_context(last_error);
  // The suites of one program share the command registry: "com" defines ""
  // as the test commands do.
  storytest::remove_test_commands();
  StageTest::TearDown();
}

HSQUIRRELVM ApiTest::vm() { return system_vm.vm; }

void ApiTest::Run(const std::string& code) { sqbindtest::run_code(code, "test", last_error); }

int32_t ApiTest::RunInt(const std::string& code) {
  Run(code);
  return sqbindtest::pop_int();
}

std::string ApiTest::RunString(const std::string& code) {
  Run(code);
  return sqbindtest::pop_string();
}

void ApiTest::WriteScript(const std::string& name, const std::string& source) {
  std::filesystem::create_directories("loose/script");
  // Binary mode writes the source byte for byte, replacing any file of that name.
  std::ofstream("loose/script/" + name + ".txt", std::ios::binary) << source;
}

void ApiTest::RunStoryScript(const std::string& name) {
  GameScriptI& script = game_script();
  script.Call(name);
  // The cap of 1000 steps ends a story script that never finishes, instead of hanging the test.
  for (int i = 0; i < 1000 && !script.instances.empty(); ++i) script.Step();
}

void ApiTest::RunStory(const std::string& source) {
  WriteScript("start", source);
  RunStoryScript("start");
}

}  // namespace apitest
