// One running instance of a compiled script: the virtual machine that runs
// one slice at a time, and its save record (pc, return stack).
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "storyscript/command.h"
#include "storyscript/script_code.h"

class ScriptHost;
class stream_in;
class stream_out;

class ScriptState : public ScriptCommand::Instance {
public:
  ScriptState(ScriptHost& owner, std::shared_ptr<const ScriptCode> code);
  virtual ~ScriptState() = default;

  // One slice; false when nothing was left to run (the instance has finished).
  bool Run();

  void SetPC(uint32_t address) { pc = address; }
  // Subroutines nest as deep as a return stack of 1 MiB holds: far beyond
  // what a story's own recursion needs, while a story that calls itself
  // without end fails within a second, not after its memory is gone.
  static constexpr size_t kMaxGosubDepth = (size_t{1} << 20) / sizeof(uint32_t);
  void Gosub(uint32_t address);
  void Return();

  void Goto(const std::string& label) override;
  void SetResult(int32_t value) override { registers[0] = value; }
  int32_t GetResult() override { return registers[0]; }

  // top: record the command that is running, so it runs again after loading.
  void Save(stream_out& out, bool top) const;
  void Load(stream_in& in);
  // For the top instance once loaded: inside a block of text with tags, the
  // commands that show the block's text before the loaded command run first,
  // one a slice, so the page comes back whole while its tags before that
  // command do not run again.
  void ShowPageBefore();
  // Whether loaded positions are ones a save of this code can hold: the top
  // instance at a command (or the start), every other just past one (or at
  // a label, where a call with a tag sends it back), each
  // return address just past a subroutine call. Damaged positions would run
  // the code from inside an instruction, or past its end.
  bool Resumable(bool top) const;
  // About what it holds on the heap, its code aside.
  size_t Bytes() const {
    // A deque keeps 512-byte blocks and a map of them.
    return sizeof(*this) + registers.capacity() * sizeof(int32_t) + replay.capacity() * sizeof(uint32_t) +
           (return_stack.size() / 128 + 1) * (512 + 8) + 64;
  }

  // Its variable cells; the instance stack is none of the machine's business.
  ScriptHost& owner;
  const std::shared_ptr<const ScriptCode>& held_code() const { return held; }

private:
  // Held, not borrowed: a command may replace every instance and drop every
  // other reference to this code, and still return through this one.
  std::shared_ptr<const ScriptCode> held;

public:
  const ScriptCode& code;
  const std::vector<uint32_t>& words;
  const std::vector<int32_t>& numbers;
  const std::vector<std::string>& strings;
  uint32_t pc = 0;
  // Defined before the first fetch, so saving a fresh instance records its start.
  uint32_t current_pc = 0;
  // Where a save of this instance as the top one resumes: the command
  // running now (or run last: saves are taken by commands, so only a
  // command's slice needs it, and other instructions leave it alone), or
  // the loaded one while the page before it is shown.
  uint32_t resume_pc = 0;
  // Commands of the page still to show before pc after a load, the last
  // one first: empty, it allocates nothing.
  std::vector<uint32_t> replay;
  std::vector<int32_t> registers;
  std::deque<uint32_t> return_stack;

private:
  int32_t Value(uint32_t operand) const {
    if (operand < code_word::kRegisters) return registers[operand];
    uint32_t i = operand - code_word::kRegisters;
    return i < numbers.size() ? numbers[i] : 0;
  }
  // One command of the page before a loaded command.
  bool Replay();
  // The command instruction (COM or CODE) at `at`; advance: pc moves past
  // it before the command runs, else pc stays where it is.
  void RunCommand(uint32_t at, bool advance);
};
