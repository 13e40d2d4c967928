// A small stand-in for the game's script host (sources, constants, names to
// cells, 4000 cells) and commands that record what reaches them.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "storyscript/command.h"
#include "storyscript/script.h"

namespace storytest {

class FakeHost : public Script {
public:
  static constexpr uint32_t kCells = 4000;

  void LoadSource(const char* name, Buffer& out) override;
  bool FindConstant(const std::string& name, int32_t& value) override;
  bool VarID(const std::string& name, uint32_t& id) override;
  void SetVariable(uint32_t id, int32_t value) override;
  int32_t GetVariable(uint32_t id) override;

  // Declares a variable: "@x" and "$x" go to their own banks.
  void Var(const std::string& name, uint32_t id);

  std::map<std::string, std::string> sources;
  std::map<std::string, int32_t> constants;
  std::map<std::string, uint32_t> plain, at, dollar;
  std::vector<int32_t> cells = std::vector<int32_t>(kCells, 0);
  std::vector<std::string> loaded;  // names asked of LoadSource, in order
  int32_t loads = 0, stores = 0;
};

// What one execution of a recording command received.
struct Record {
  std::string command;
  std::map<uint32_t, ScriptCommand::Any> entries;
  std::string bytes;
  int32_t position = -1;  // of the byte stream when Execute began
  // Texts of the entries "0", "1", ... as long as they exist.
  std::vector<std::string> words() const;
  int32_t number(const std::string& name) const;
  std::string text(const std::string& name) const;
};

std::vector<Record>& records();

// Registered under "rec", "", "macro" and "mode": emits its words as the
// texts "0", "1", ..., the text-block serial as the number "serial" and (not
// "rec") its location as the text "where", and
// records every execution.
class RecordingCommand : public ScriptCommand {
public:
  explicit RecordingCommand(std::string name) : name_(std::move(name)) {}
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;

private:
  std::string name_;
};

// Registered as "hook": both halves run whatever the test installs (emitting
// the Param as it is by default, and recording the execution).
class HookCommand : public ScriptCommand {
public:
  std::function<void(Context&, const Arg&)> compile;
  std::function<void(Instance&, Param&)> execute;
  // Stands for a com command of one parameter.
  bool could_take_items = false;
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
  bool CouldTakeItems() const override { return could_take_items; }
};

HookCommand& hook();

// Registers the test commands (once until they are removed); clears records
// and hooks.
void reset_test_commands();
// Unregisters them, for a fixture whose suite shares its process with suites
// that register commands of the same names.
void remove_test_commands();

Record record_of(const std::string& command, ScriptCommand::Param& param);
std::string message_of(const std::function<void()>& f);
// The error log's messages, without their time stamps.
std::vector<std::string> log_messages();

}  // namespace storytest
