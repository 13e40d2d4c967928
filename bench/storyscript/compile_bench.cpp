// Compile time of a generated 10,000-line story script.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "storyscript/command.h"
#include "storyscript/script.h"
#include "storyscript/script_compiler.h"

namespace {

// Serves the compiler's constant and variable lookups from two fixed maps. LoadSource does nothing
// because the benchmark hands compile_script the source text itself.
class Host : public Script {
public:
  void LoadSource(const char*, Buffer&) override {}
  // On a miss it returns false and leaves value untouched. A hit such as "MAX" in the generated
  // .if line yields 100.
  bool FindConstant(const std::string& name, int32_t& value) override {
    auto it = constants.find(name);
    if (it == constants.end()) return false;
    value = it->second;
    return true;
  }
  // Resolves the a, b and c used by the ? assignments and conditions to ids 2000 to 2002.
  bool VarID(const std::string& name, uint32_t& id) override {
    auto it = vars.find(name);
    if (it == vars.end()) return false;
    id = it->second;
    return true;
  }
  void SetVariable(uint32_t, int32_t) override {}
  int32_t GetVariable(uint32_t) override { return 0; }
  std::map<std::string, int32_t> constants{{"MAX", 100}, {"MIN", 0}};
  std::map<std::string, uint32_t> vars{{"a", 2000}, {"b", 2001}, {"c", 2002}, {"@flag", 1000}};
};

// Stores its words the way ordinary commands do.
class WordsCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override {
    Param param;
    constexpr FieldList<std::string> kWords{""};
    for (size_t i = 0; i < words.size(); ++i) param.Set(kWords[uint32_t(i)], words[i]);
    context.Emit(param);
  }
  void Execute(Instance&, Param&) override {}
};

void register_commands() {
  // The commands are static so the pointers handed to register_command stay valid after the call.
  // The done flag keeps a second benchmark run from registering them again.
  static WordsCommand text, macro, mode, nop;
  static bool done = false;
  if (done) return;
  done = true;
  register_command("", &text);
  register_command("macro", &macro);
  register_command("mode", &mode);
  register_command("nop", &nop);
}

std::string generate(int lines) {
  std::string s;
  // Each pass emits one 12-line block while i * 12 < lines, so 10000 gives i = 0 to 833: 834
  // blocks, or 10008 lines, the figure counted below.
  for (int i = 0; i * 12 < lines; ++i) {
    // n cycles through 0 to 99, so the numbers repeat, while labels stay unique through the full
    // i.
    const std::string n = std::to_string(i % 100);
    s += "#label" + std::to_string(i) + "\n";
    s += "?a = a + " + n + " * (b - 3)\n";
    s += ".if a > " + n + " & b < MAX\n";
    s += "Story text number " + n + " with a [wait] tag in the middle.\n";
    s += "\x81\x75\x91\xE4\x8E\x8C\x81\x76 and a second line of the same block.\n";
    s += ".nop x y if a\n";
    s += ".elsif b == 2\n";
    s += "; a comment\n";
    s += "?b = b / 2 + c - (a - 1)\n";
    s += ".else\n";
    s += ".nop z\n";
    s += ".end\n";
  }
  return s;
}

void BM_Compile10000Lines(benchmark::State& st) {
  register_commands();
  Host host;
  const std::string source = generate(10000);
  for (auto _ : st) {
    // A fresh ScriptCode each iteration means every compile starts from empty output rather than
    // appending to the last one.
    ScriptCode code;
    compile_script(host, code, "bench", source);
    benchmark::DoNotOptimize(code.code.data());
  }
  st.SetItemsProcessed(st.iterations() * 10008);  // whole blocks of 12 lines
  st.SetLabel("items = source lines");
}
BENCHMARK(BM_Compile10000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
