// The script API's hot paths: a native call through a bound class's one
// dispatcher, and one execution of a Squirrel-defined story command (the
// closure re-made from its bytes, then called).
#include <benchmark/benchmark.h>

#include <string>

#include "scriptapi/system_api.h"
#include "storyscript/command.h"
#include "tests/support/units.h"

namespace {

class Api {
public:
  void Run(const std::string& code) {
    Squat::Section section(system_vm);
    if (SQ_FAILED(sq_compilebuffer(system_vm.vm, code.c_str(), SQInteger(code.size()), "bench", SQTrue))) return;
    sq_pushroottable(system_vm.vm);
    sq_call(system_vm.vm, 1, SQFalse, SQTrue);
  }

private:
  test::Units units_{kSystemVmUnit, kScriptApiUnit};
};

// Calls per iteration: 10000 Timer.Get calls from one Squirrel loop.
void BM_ClassDispatch(benchmark::State& state) {
  Api api;
  api.Run("::t <- Timer();");
  for (auto _ : state) api.Run("local t = ::t;\nfor (local i = 0; i < 10000; i += 1) { t.Get(); }");
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ClassDispatch)->Unit(benchmark::kMillisecond);

class NoInstance : public ScriptCommand::Instance {
public:
  void Jump(const std::string&) override {}
  void Call(const std::string&) override {}
  void Goto(const std::string&) override {}
  void SetResult(int32_t v) override { result = v; }
  int32_t GetResult() override { return result; }
  int32_t result = 0;
};

// A text command of a realistic size: a few KB of Squirrel, most of it
// branches that a line of text does not take.
std::string text_closure() {
  std::string code = "com[\"\"] = function(args) {\n  local n = 0;\n";
  for (int i = 0; i < 120; ++i)
    code += "  if (args.len() == " + std::to_string(i + 100) + ") { n += args[0].len() * " + std::to_string(i) +
            "; ::last <- format(\"%d\", n); }\n";
  code += "  ::last <- args[0];\n  return n;\n}\n";
  return code;
}

void BM_ComExecute(benchmark::State& state) {
  Api api;
  const std::string code = text_closure();
  api.Run(code);
  ScriptCommand* command = find_command("");
  ScriptCommand::Param param;
  // The fields a Squirrel command's words travel in.
  param.Set(ScriptCommand::Number{"args"}, 3);
  param.Set(ScriptCommand::Text{"a0"}, "The first piece of a line of story text,");
  param.Set(ScriptCommand::Text{"a1"}, "a second piece,");
  param.Set(ScriptCommand::Text{"a2"}, "and the last one.");
  NoInstance instance;
  for (auto _ : state) command->Execute(instance, param);
  state.SetLabel(std::to_string(code.size()) + " bytes of source");
}
BENCHMARK(BM_ComExecute)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
