#include "tests/scriptapi/api_fixture.h"

#include "scriptapi/system_api.h"
#include "tests/support/vm_fixture.h"

namespace apitest {

std::shared_ptr<void> FakeRunner::Hold(const ScriptCommand::Instance* instance) {
  for (const auto& inst : host_.instances)
    if (static_cast<const ScriptCommand::Instance*>(inst.get()) == instance)
      return std::make_shared<smart_ptr<Script::Inst>>(inst);
  return nullptr;
}

void ApiTest::SetUp() {
  StageTest::SetUp();
  register_system_api();
  hooks.Install();  // on the API's own VM
  set_system_host(&runner);
}

void ApiTest::TearDown() {
  if (HasFailure()) sqbindtest::print_failure_context(last_error);
  set_system_host(nullptr);
  host.instances.clear();
  binder_maps_exit();
  system_api_exit();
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

void ApiTest::RunStory(const std::string& source) {
  host.sources["start"] = source;
  host.Call("start");
  for (int i = 0; i < 1000 && !host.instances.empty(); ++i) host.Step();
}

}  // namespace apitest
