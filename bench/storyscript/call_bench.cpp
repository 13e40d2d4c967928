// A hub that calls a chapter of 155 KB again and again, as a map screen
// calls its scenes: the time of one call (loading and compiling the
// chapter, running it, returning) and the memory the process keeps per
// call once the call has returned.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "storyscript/command.h"
#include "storyscript/script.h"
#include "storyscript/script_commands.h"
#include "tests/support/story_text.h"
#include "tests/support/units.h"

namespace {

class Host : public Script {
public:
  void LoadSource(const char* name, Buffer& buffer) override {
    const std::string& source = sources.at(name);
    buffer.Create(static_cast<int32_t>(source.size()) + 1);
    std::memcpy(buffer.Data(), source.c_str(), source.size() + 1);
  }
  bool FindConstant(const std::string&, int32_t&) override { return false; }
  bool VarID(const std::string&, uint32_t&) override { return false; }
  void SetVariable(uint32_t, int32_t) override {}
  int32_t GetVariable(uint32_t) override { return 0; }
  std::map<std::string, std::string> sources;
};

// Stores its words the way the game's text command does.
class TextCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override {
    Param param;
    constexpr FieldList<std::string> kWords{""};
    for (size_t i = 0; i < words.size(); ++i) param.Set(kWords[uint32_t(i)], words[i]);
    context.Emit(param);
  }
  void Execute(Instance&, Param&) override {}
};

// The process's resident memory in KiB.
double resident_kb() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4;
}

void BM_HubCallsAChapterOf155KB(benchmark::State& st) {
  test::Units commands({kScriptCommandsUnit});
  static TextCommand text;
  register_command("", &text);
  Host host;
  host.sources["hub"] = ".loop\n.call chapter\n.end\n";
  host.sources["chapter"] = ".goto end\n" + test::story_text(155'000) + "#end\n";
  host.Jump("hub");
  // One call first, so the memory a call needs while it runs is counted once.
  while (host.instances.size() < 2) host.Step();
  while (host.instances.size() > 1) host.Step();
  const double before = resident_kb();
  for (auto _ : st) {
    while (host.instances.size() < 2) host.Step();
    while (host.instances.size() > 1) host.Step();
  }
  const double kept = resident_kb() - before;
  st.counters["kept_KB_per_call"] = kept / static_cast<double>(st.iterations());
  st.counters["kept_MB"] = kept / 1024;
  unregister_command(&text);
}
BENCHMARK(BM_HubCallsAChapterOf155KB)->Unit(benchmark::kMillisecond)->Iterations(2000);

}  // namespace
