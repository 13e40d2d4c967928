// Compiling one statement straight through a story command, as the script
// compiler would, keeping every parameter set the command emits.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "storyscript/command.h"

namespace test {

using Entries = std::map<uint32_t, ScriptCommand::Any>;

// The compiler as a command sees it: line 1 of "t", no text blocks.
class RecordingContext : public ScriptCommand::Context {
public:
  std::string Where() override { return "t[1]"; }
  std::string Name() override { return "t"; }
  int32_t TextCount() override { return 0; }
  void BeginBlock() override {}
  void BeginSwitch() override {}
  void ReadText(std::string&) override {}
  void ReadLines(std::vector<std::string>&) override {}
  void Emit(ScriptCommand::Param& param) override { emitted.push_back(param.entries); }
  std::vector<Entries> emitted;
};

// The running instance as a command sees it: nothing jumps or calls.
class IdleInstance : public ScriptCommand::Instance {
public:
  void Jump(const std::string&) override {}
  void Call(const std::string&) override {}
  void Goto(const std::string&) override {}
  void SetResult(int32_t) override {}
  int32_t GetResult() override { return 0; }
};

// The parameter sets one statement's words compile to.
inline std::vector<Entries> compile_words(ScriptCommand& command, const ScriptCommand::Arg& words) {
  RecordingContext context;
  command.Compile(context, words);
  return context.emitted;
}

}  // namespace test
