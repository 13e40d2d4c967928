// A story that calls itself without end, by script and by subroutine: how
// deep it gets before the host stops it, what each level holds, and how
// long the host takes to get there (the game adds its own work per slice).
#include <benchmark/benchmark.h>

#include <cstring>
#include <exception>
#include <string>

#include "storyscript/script.h"
#include "storyscript/script_commands.h"
#include "tests/support/units.h"

namespace {

class Host : public Script {
public:
  explicit Host(std::string source_) : source(std::move(source_)) {}
  void LoadSource(const char*, Buffer& buffer) override {
    buffer.Create(static_cast<int32_t>(source.size()) + 1);
    std::memcpy(buffer.Data(), source.c_str(), source.size() + 1);
  }
  bool FindConstant(const std::string&, int32_t&) override { return false; }
  bool VarID(const std::string&, uint32_t&) override { return false; }
  void SetVariable(uint32_t, int32_t) override {}
  int32_t GetVariable(uint32_t) override { return 0; }
  std::string source;
};

// Steps until the host refuses; the depth reached.
size_t run_away(Host& host) {
  host.Jump("self");
  try {
    for (;;) host.Step();
  } catch (const std::exception&) {
  }
  return host.instances.size() > 1 ? host.instances.size() : host.instances.back()->return_stack.size();
}

void BM_RunawayCalls(benchmark::State& state) {
  test::Units commands({kScriptCommandsUnit});
  size_t depth = 0, bytes = 0;
  for (auto _ : state) {
    Host host(".call self\n");
    depth = run_away(host);
    bytes = host.StackBytes();
  }
  state.counters["levels"] = static_cast<double>(depth);
  state.counters["bytes_per_level"] = static_cast<double>(bytes) / static_cast<double>(depth);
}
BENCHMARK(BM_RunawayCalls)->Unit(benchmark::kMillisecond);

void BM_RunawaySubroutines(benchmark::State& state) {
  size_t depth = 0;
  for (auto _ : state) {
    Host host(".gosub s\n.sub s\n.gosub s\n.end\n");
    depth = run_away(host);
  }
  state.counters["levels"] = static_cast<double>(depth);
}
BENCHMARK(BM_RunawaySubroutines)->Unit(benchmark::kMillisecond);

}  // namespace
