// The script host: turns a script's name into a running instance, keeps the
// stack of instances (only the top one runs, one slice per step) and saves
// it. The game derives from it and supplies the five services of ScriptHost
// (sources, constants, variable names, variable cells).
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "foundation/buffer.h"
#include "foundation/smart_ptr.h"
#include "storyscript/script_code.h"
#include "storyscript/script_host.h"
#include "storyscript/script_state.h"

class stream_in;
class stream_out;

class Script : public ScriptHost {
public:
  class Code : public ScriptCode {};

  // A running instance; its commands reach the host through Jump and Call.
  // Step holds it for its slice, so a command that replaces it may still
  // return through it.
  class Inst : public ScriptState {
  public:
    Inst(Script& host, std::shared_ptr<const Code> code, const std::string& name);
    void Jump(const std::string& script) override { host.Jump(script); }
    void Call(const std::string& script) override { host.Call(script); }
    void SetResult(int32_t value) override {
      if (host.TakesResults()) ScriptState::SetResult(value);
    }

    // About what this level of the stack holds now: its record, the code
    // aside.
    size_t Bytes() const {
      // The smart pointer's counter block: a vtable, the count and the pointer.
      return ScriptState::Bytes() + name.capacity() + sizeof(smart_ptr<Inst>) + 24;
    }

    std::string name;
    Script& host;
    // What the levels under it held when it was pushed: they do not run
    // while it is there.
    size_t below = 0;
  };

  Script() = default;
  ~Script() override;
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  // Empties the stack, then calls name.
  void Jump(const std::string& name);
  // Pushes an instance of name on top. A script already on the stack lends
  // it its code, so a recursion holds one copy however deep it goes and is
  // not compiled again; any other is loaded and compiled afresh. A code
  // lives as long as an instance that runs it: a hub that calls a chapter
  // thousands of times holds one copy while it runs, none after. The stack
  // thus holds at most one code per script of the game, and what bounds it
  // is what each level adds: a stack whose levels would hold more than
  // kMaxStackBytes refuses. A story that calls itself without end fails
  // there, while a recursion of any real story's depth completes. A call
  // nests nothing on the C++ stack, so memory is the only bound: 16 MiB is
  // more than 10,000 levels, which a runaway reaches in seconds even under
  // AddressSanitizer.
  static constexpr size_t kMaxStackBytes = size_t{16} << 20;
  void Call(const std::string& name);
  // What the levels of the stack hold, their code aside.
  size_t StackBytes() const;
  // The code the stack holds, each copy once: for watching only.
  size_t CodeBytes() const;
  // The code of the topmost instance of name on the stack; none when name
  // does not run.
  std::shared_ptr<Code> CodeOnStack(const std::string& name) const;
  // One slice of the top instance; a finished instance is removed (false).
  bool Step();
  // "name[line]" of the top instance's running command, for messages that
  // arise under it; empty with no instance.
  std::string Place() const;
  // Whether a command's result reaches its instance: a game says no while
  // the running story is being replaced or the game quits.
  virtual bool TakesResults() { return true; }
  void Save(stream_out& out);
  // A stack of instances, each holding the code it runs, read but not yet
  // running.
  struct Stack {
    std::deque<smart_ptr<Inst>> instances;
  };
  // Calls every saved script again, bottom first, restoring its position,
  // into a stack of its own: the running stack is left as it was.
  Stack Read(stream_in& in);
  // Replaces the running stack.
  void Adopt(Stack&& stack);
  void Load(stream_in& in) { Adopt(Read(in)); }

  // Bottom first; the last one is the top. Each holds its code, and Step
  // holds the running one for its slice, so a command that replaces the
  // stack still returns through code that is there.
  std::deque<smart_ptr<Inst>> instances;

private:
  void Clear();
  std::shared_ptr<Code> Compile(const std::string& name);
};
