// The story commands over the program's start-up table: compiling a story of
// every command with its fields, and one command executing its fields.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/modules.h"
#include "shell/game_script.h"
#include "sqbind/squat.h"
#include "stage/stage_module.h"
#include "storyscript/script_code.h"
#include "storyscript/script_compiler.h"
#include "tests/support/command_context.h"
#include "tests/support/temp_dir.h"

namespace {

// The program's units, in a working folder of their own (the error log).
class Program {
public:
  Program() {
    if (chdir(dir_.path().c_str()) != 0) std::abort();
    scope_ = std::make_unique<ModuleScope>(program_modules());
    const std::string hook = "function ImageHook(word) { return word; }";
    HSQUIRRELVM vm = system_vm.vm;
    sq_compilebuffer(vm, hook.c_str(), SQInteger(hook.size()), "hook", SQTrue);
    sq_pushroottable(vm);
    sq_call(vm, 1, SQFalse, SQTrue);
    sq_pop(vm, 1);
  }

private:
  test::TempDir dir_;
  std::unique_ptr<ModuleScope> scope_;
};

Program& program() {
  static Program p;
  return p;
}

const char kEveryCommand[] =
    ".img3 actor /left >2-1]1_1$2 right2 accel slow2 to left keep other front back clear fast3 @>\n"
    ".imgx 3 1 2\n.filter 夕\n"
    ".bgm music loop 70 pan -20 fade 2\n.se click once\n.env fade\n.voice pan 30\n.sound 40\n"
    ".fade 1.5\n.wipe mask 2 fade\n.page\n.wait 0.5\n.shake big long honly\n.flash 2 赤\n"
    ".movie clip skip\n.reset\n.call a#b\n.load c\n";
constexpr int kEveryCommandLines = 18;

void BM_CompileEveryCommand(benchmark::State& st) {
  program();
  std::string source;
  for (int i = 0; i < 500; ++i) source += kEveryCommand;
  for (auto _ : st) {
    ScriptCode code;
    compile_script(game_script(), code, "bench", source);
    benchmark::DoNotOptimize(code.code.data());
  }
  st.SetItemsProcessed(st.iterations() * 500 * kEveryCommandLines);
  st.SetLabel("items = command lines");
}
BENCHMARK(BM_CompileEveryCommand)->Unit(benchmark::kMillisecond);

// "img3" reads its eleven fields and queues one action; its parameters are
// rebuilt from the instruction each time, as the machine does.
void BM_ExecuteImageAction(benchmark::State& st) {
  program();
  ScriptCode code;
  compile_script(game_script(), code, "bench", ".img3 >2-1]1_1$2\n");
  const uint32_t n = code_word::b(code.code[0]);
  ScriptCommand* command = find_command_by_hash(code.code[1]);
  test::IdleInstance instance;
  Stage& stage = the_stage();
  const std::deque<Action>& queue = stage.Queued(3);
  for (auto _ : st) {
    ScriptCommand::Param param;
    for (uint32_t i = 0; i < n; ++i) param.entries[code.code[2 + 2 * i]].number = int32_t(code.code[3 + 2 * i]);
    command->Execute(instance, param);
    benchmark::DoNotOptimize(queue.back().mx);
    // The queue is emptied the stage's way, untimed, once in a while.
    if (queue.size() == 1024) {
      st.PauseTiming();
      stage.FinishActions();
      st.ResumeTiming();
    }
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_ExecuteImageAction);

}  // namespace

BENCHMARK_MAIN();
