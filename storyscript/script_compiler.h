// The statement compiler: a script's lines (statements, labels, expressions,
// comments, story text with inline tags) to byte code, and the compiler as
// commands see it while they compile.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "storyscript/command.h"
#include "storyscript/script_coder.h"

class ScriptHost;

// The longest source line, in bytes after trimming; no real script comes near.
constexpr size_t kMaxLineBytes = size_t{1} << 20;

// Fills code from source; every failure propagates as an exception.
void compile_script(ScriptHost& owner, ScriptCode& code, const std::string& name,
                    const std::string& source);

class ScriptCompiler : public ScriptCommand::Context, public ScriptCoder {
public:
  enum BlockType : int32_t { IF = 1, LOOP = 2, SWITCH = 4, SUB = 8, COMMAND = 16 };

  // A block closed inside another, for the one left open: an .end missing
  // inside it makes its own .end close the block before.
  struct Closed {
    std::string name;
    int32_t line = 0, end_line = 0;
  };

  struct Block {
    int32_t type = 0;
    int32_t start = 0;
    int32_t line = 0;  // where it opens, for one left open
    std::string name;  // the statement that opened it, when not its type's keyword
    std::vector<Closed> inner;  // the blocks closed directly inside it, in order
    JumpList start_jumps;  // retry, the repetition of a loop
    JumpList next_jumps;   // the next branch
    JumpList end_jumps;    // the first address after the block
  };

  ScriptCompiler(const std::string& name, ScriptHost& owner, ScriptCode& code);
  virtual ~ScriptCompiler() = default;

  void Compile(const std::string& source);
  void Statement(const std::string& text);
  void Expression(const std::string& text);
  // Moves the words before a trailing "if" into words; returns the condition.
  std::string SplitCondition(std::vector<std::string>& words, std::string rest);
  Block& PushBlock(int32_t type);
  // The innermost open block of a type in mask; keyword is the statement
  // that needs it, named when there is none.
  Block& FindBlock(int32_t mask, const std::string& keyword);
  void EndBlock();
  void NextCase(Block& block);
  void FlushText();
  void TextCommand(const ScriptCommand::Arg& pieces);
  void TagCommands(std::string_view tag);

  std::string Where() override;
  std::string Name() override { return name; }
  int32_t TextCount() override { return text_count; }
  void BeginBlock() override { PushCommandBlock(COMMAND); }
  void BeginSwitch() override;
  void ReadText(std::string& out) override;
  void ReadLines(std::vector<std::string>& out) override;
  void Emit(ScriptCommand::Param& param) override;

  std::string name;
  ScriptHost& owner;
  ScriptCode& code;
  // Trimmed views into the source, which outlives the compiler: the compiler
  // runs at every call, and a copy of every line costs as much as the rest.
  std::vector<std::string_view> lines;
  int32_t line = 0;
  int32_t line_start = 0;
  int32_t text_count = 0;
  std::vector<std::string_view> text;
  int32_t text_line = 0;  // the first line of the pending text
  uint32_t command = 0;
  // The command being compiled and its line; the statement line before this
  // one when it was a command that could have taken item lines (else empty),
  // which a .case without a switch names.
  std::string command_word;
  int32_t statement_line = 0;
  std::string item_command_word, previous_item_command_word;
  int32_t item_command_line = 0, previous_item_command_line = 0;
  BindList subs;
  BindList labels;
  // The line of each name's first use, for a name never defined.
  std::map<std::string, int32_t> sub_uses, label_uses;
  std::vector<Block> blocks;

private:
  Block& PushCommandBlock(int32_t type);
  void Line(std::string_view source_line);
  void CompileText();
  void Keyword(const std::string& keyword, const std::string& rest);
  void Command(const std::string& keyword, const std::string& rest);
  int32_t CaseValue(const std::string& word);
};
