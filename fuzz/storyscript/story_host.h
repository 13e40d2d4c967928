// A story host for the fuzz targets: every script name leads to the
// fuzzer's input, the constant K and one- or two-letter variable names exist.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "storyscript/command.h"
#include "storyscript/script.h"
#include "storyscript/script_commands.h"
#include "tests/support/units.h"

namespace fuzz {

class StoryHost : public Script {
public:
  explicit StoryHost(const std::string& source) : source_(source) {}
  void LoadSource(const char*, Buffer& out) override {
    out.Create(static_cast<int32_t>(source_.size()) + 1);
    std::memcpy(out.Data(), source_.data(), source_.size());
  }
  bool FindConstant(const std::string& name, int32_t& value) override {
    if (name != "K") return false;
    value = 7;
    return true;
  }
  bool VarID(const std::string& name, uint32_t& id) override {
    if (name.empty() || name.size() > 2) return false;
    id = static_cast<uint8_t>(name[0]) * 8 + (name.size() > 1 ? 1 : 0);
    return true;
  }
  void SetVariable(uint32_t id, int32_t value) override { cells_[id % 4000] = value; }
  int32_t GetVariable(uint32_t id) override { return cells_[id % 4000]; }

private:
  std::string source_;
  int32_t cells_[4000] = {};
};

// Stands for the game's commands: keeps up to four words as the texts "0"
// to "3"; "raw" travels as data, "block" opens a block.
class WordsCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override {
    Param param;
    constexpr FieldList<std::string> kWords{""};
    for (size_t i = 0; i < words.size() && i < 4; ++i) param.Set(kWords[uint32_t(i)], words[i]);
    if (!words.empty() && words[0] == "raw") param.write(words[0].data(), 3);
    context.Emit(param);
    if (!words.empty() && words[0] == "block") context.BeginBlock();
  }
};

// Registers a C under each name the stories use ("" for the text, "macro"
// for tags, "mode" around them, "say"), and "call" and "load"; once.
template <class C>
void register_story_commands() {
  static bool done = false;
  if (done) return;
  done = true;
  static C text, macro, mode, say;
  register_command("", &text);
  register_command("macro", &macro);
  register_command("mode", &mode);
  register_command("say", &say);
  test::keep_units({kScriptCommandsUnit});
}

}  // namespace fuzz
