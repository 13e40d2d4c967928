#include "tests/scriptapi/api_fixture.h"

#include <cstdio>

#include "scriptapi/system_api.h"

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
  set_system_host(&runner);
}

void ApiTest::TearDown() {
  if (HasFailure())
    for (const std::string& line : log()) std::printf("ERROR.txt: %s\n", line.c_str());
  if (HasFailure() && !last_error.empty()) std::printf("last script error: %s\n", last_error.c_str());
  set_system_host(nullptr);
  host.instances.clear();
  binder_maps_exit();
  system_api_exit();
  StageTest::TearDown();
}

HSQUIRRELVM ApiTest::vm() { return system_vm.vm; }

void ApiTest::Run(const std::string& code) {
  const SQInteger top = sq_gettop(vm());
  if (SQ_SUCCEEDED(sq_compilebuffer(vm(), code.c_str(), SQInteger(code.size()), "test", SQTrue))) {
    sq_pushroottable(vm());
    if (SQ_SUCCEEDED(sq_call(vm(), 1, SQTrue, SQTrue))) {
      sq_remove(vm(), -2);
      return;
    }
  }
  sq_getlasterror(vm());
  sq_tostring(vm(), -1);
  last_error = system_vm.GetString(-1, "");
  sq_settop(vm(), top);
  sq_pushnull(vm());
}

int32_t ApiTest::RunInt(const std::string& code) {
  Run(code);
  const int32_t value = system_vm.GetInt(-1, -12345);
  sq_pop(vm(), 1);
  return value;
}

std::string ApiTest::RunString(const std::string& code) {
  Run(code);
  const std::string value = system_vm.GetString(-1, "(none)");
  sq_pop(vm(), 1);
  return value;
}

void ApiTest::RunStory(const std::string& source) {
  host.sources["start"] = source;
  host.Call("start");
  for (int i = 0; i < 1000 && !host.instances.empty(); ++i) host.Step();
}

}  // namespace apitest
