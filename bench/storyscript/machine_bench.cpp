// Slices per second of the machine, and the cost of one command execution.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "storyscript/command.h"
#include "storyscript/script.h"
#include "storyscript/script_coder.h"
#include "storyscript/script_state.h"

namespace {

class Host : public Script {
public:
  // A script without instructions: the host steps code built by hand.
  void LoadSource(const char*, Buffer& buffer) override {
    buffer.Create(4);
    std::memcpy(buffer.Data(), "TAVI", 4);
  }
  bool FindConstant(const std::string&, int32_t&) override { return false; }
  bool VarID(const std::string&, uint32_t&) override { return false; }
  void SetVariable(uint32_t id, int32_t value) override { cells[id & 4095] = value; }
  int32_t GetVariable(uint32_t id) override { return cells[id & 4095]; }
  int32_t cells[4096] = {};
};

class State : public ScriptState {
public:
  using ScriptState::ScriptState;
  void Jump(const std::string&) override {}
  void Call(const std::string&) override {}
};

constexpr ScriptCommand::Number kX{"x"};
constexpr ScriptCommand::Text kName{"name"};

// Reads its parameters the way real commands do.
class NopCommand : public ScriptCommand {
public:
  void Compile(Context&, const Arg&) override {}
  void Execute(Instance&, Param& param) override {
    benchmark::DoNotOptimize(param.Get(kX) + param.Get(kName).size());
  }
};

uint32_t nop_hash() {
  static NopCommand command;
  static bool done = (register_command("bench-nop", &command), true);
  (void)done;
  return command.hash;
}

// loop: r1 += 1; r2 = r1 * 3; r3 = r2 / 7; r4 = r2 - r3; cell 5 = r4;
//       [nop x=1 name="bench";] jump to loop
void build_loop(ScriptCode& code, bool with_command) {
  using code_word::make_op;
  ScriptCoder coder(code);
  code.code.push_back(make_op(opcode::ADD, 1, 1, coder.Number(1)));
  code.code.push_back(make_op(opcode::MUL, 2, 1, coder.Number(3)));
  code.code.push_back(make_op(opcode::DIV, 3, 2, coder.Number(7)));
  code.code.push_back(make_op(opcode::SUB, 4, 2, 3));
  code.code.push_back(code_word::make_addr(opcode::SAVE, 4, 5));
  if (with_command) {
    ScriptCommand::Param p;
    p.Set(kX, 1);
    p.Set(kName, "bench");
    coder.EmitCommand(nop_hash(), p);
  }
  coder.EmitAddr(opcode::JP, 0);
}

void BM_MachineSlices(benchmark::State& st) {
  Host host;
  auto code = std::make_shared<ScriptCode>();
  build_loop(*code, st.range(0) != 0);
  State state(host, code);
  for (auto _ : st) benchmark::DoNotOptimize(state.Run());
  st.SetItemsProcessed(st.iterations());
  st.SetLabel(st.range(0) ? "slices: arithmetic + SAVE, command, JP" : "slices: arithmetic + SAVE, JP");
}
BENCHMARK(BM_MachineSlices)->Arg(1)->Arg(0);

// One slice that executes one command with a number and a text parameter.
void BM_CommandExecution(benchmark::State& st) {
  Host host;
  ScriptCode code;
  ScriptCoder coder(code);
  ScriptCommand::Param p;
  p.Set(kX, 1);
  p.Set(kName, "bench");
  coder.EmitCommand(nop_hash(), p);
  State state(host, std::make_shared<ScriptCode>(std::move(code)));
  for (auto _ : st) {
    state.SetPC(0);
    benchmark::DoNotOptimize(state.Run());
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_CommandExecution);

// The same slices through the host's step, as the main loop gives them.
void BM_HostSteps(benchmark::State& st) {
  Host host;
  host.Call("loop");
  build_loop(*host.CodeOnStack("loop"), st.range(0) != 0);
  for (auto _ : st) benchmark::DoNotOptimize(host.Step());
  st.SetItemsProcessed(st.iterations());
  st.SetLabel(st.range(0) ? "steps: arithmetic + SAVE, command, JP" : "steps: arithmetic + SAVE, JP");
}
BENCHMARK(BM_HostSteps)->Arg(1)->Arg(0);

}  // namespace
