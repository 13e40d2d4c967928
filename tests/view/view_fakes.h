// What the view tests add to the stage's fakes: a compile context that keeps
// the emitted parameters, an instance that nothing may touch, statements run
// through the registered commands, and the scalar reference blends of the
// transition images.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "storyscript/command.h"
#include "tests/stage/stage_fakes.h"

namespace viewtest {

// What one emitted instruction carries (a Param cannot be copied).
struct Instruction {
  std::map<uint32_t, ScriptCommand::Any> entries;
  size_t bytes = 0;
  ScriptCommand::Any& operator[](const std::string& key) { return entries[command_hash_string(key)]; }
  bool carries(const std::string& key) const { return entries.count(command_hash_string(key)) != 0; }
};

class EmitContext : public ScriptCommand::Context {
public:
  std::string Where() override { return "test[1]"; }
  std::string Name() override { return "test"; }
  int32_t TextCount() override { return 0; }
  void BeginBlock() override { unexpected("BeginBlock"); }
  void BeginSwitch() override { unexpected("BeginSwitch"); }
  void ReadText(std::string&) override { unexpected("ReadText"); }
  void ReadLines(std::vector<std::string>&) override { unexpected("ReadLines"); }
  // Keeps only what an instruction carries: non-zero numbers, non-empty texts.
  void Emit(ScriptCommand::Param& param) override;

  std::vector<Instruction> emitted;

private:
  static void unexpected(const char* what);
};

class NoInstance : public ScriptCommand::Instance {
public:
  void Jump(const std::string&) override { ADD_FAILURE() << "Jump"; }
  void Call(const std::string&) override { ADD_FAILURE() << "Call"; }
  void Goto(const std::string&) override { ADD_FAILURE() << "Goto"; }
  void SetResult(int32_t) override { ADD_FAILURE() << "SetResult"; }
  int32_t GetResult() override {
    ADD_FAILURE() << "GetResult";
    return 0;
  }
};

// The instructions one statement compiles to, through the registered command.
std::vector<Instruction> compile(const std::string& command, const ScriptCommand::Arg& words);
// Compiles and executes one statement, as the script VM would.
void run(const std::string& command, const ScriptCommand::Arg& words);
// The log's message that a failed compile raised, or "" when it compiled.
std::string compile_error(const std::string& command, const ScriptCommand::Arg& words);

// The reference blend of the current transition images at progress a.
Image reference_blend(int type, int a);

}  // namespace viewtest
