// The command hash, the command registry and ScriptCommand's framework.
#include "storyscript/command.h"

#include <memory>

#include "foundation/error.h"

uint32_t command_hash_string(const std::string& name) { return command_hash(name.c_str()); }

int32_t ScriptCommand::Param::Get(Number field) const {
  const auto it = entries.find(field.hash);
  if (it == entries.end()) return 0;
  it->second.read = true;
  return it->second.number;
}

const std::string& ScriptCommand::Param::Get(Text field) const {
  static const std::string none;
  const auto it = entries.find(field.hash);
  if (it == entries.end()) return none;
  it->second.read = true;
  return it->second.text;
}

namespace {

using KeptCommand = std::unique_ptr<ScriptCommand, void (*)(ScriptCommand*)>;

// Every unit with commands fills the registry and none owns it: programs
// without the start-up table (the compiler's tests and benchmarks) fill it
// too, so it is made on first use, whichever registration comes first.
struct CommandRegistry {
  CommandTable table;
  // What register_kept_command made, by hash.
  std::map<uint32_t, KeptCommand> kept;
};

CommandRegistry& registry() {
  static CommandRegistry commands;
  return commands;
}

}  // namespace

CommandTable& command_table() { return registry().table; }

void register_command(const std::string& name, ScriptCommand* command) {
  uint32_t h = command_hash_string(name);
  command->hash = h;
  if (!command_table().emplace(h, command).second)
    log_message("「%s」は定義済みコマンド", name.c_str());
}

void keep_command(const std::string& name, ScriptCommand* command, void (*destroy)(ScriptCommand*)) {
  KeptCommand kept(command, destroy);
  register_command(name, command);
  if (command_table().at(command->hash) == command) registry().kept.emplace(command->hash, std::move(kept));
}

void unregister_kept_command(const std::string& name) {
  auto& kept = registry().kept;
  const auto it = kept.find(command_hash_string(name));
  if (it == kept.end()) return;
  unregister_command(it->second.get());
  kept.erase(it);
}

void unregister_command(const ScriptCommand* command) {
  CommandTable& table = command_table();
  const auto it = table.find(command->hash);
  if (it != table.end() && it->second == command) table.erase(it);
}

ScriptCommand* find_command(const std::string& name) {
  const CommandTable& table = command_table();
  auto it = table.find(command_hash_string(name));
  // The word as written: a misspelt command is found at once.
  if (it == table.end()) {
    if (name.empty()) fatal_error("未定義のコマンド");
    fatal_error("未定義のコマンド「%s」", name.c_str());
  }
  return it->second;
}

ScriptCommand* find_command_by_hash(uint32_t hash) {
  const CommandTable& table = command_table();
  auto it = table.find(hash);
  if (it == table.end()) fatal_error("未定義のコマンド");
  return it->second;
}
