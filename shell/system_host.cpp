/*
 * Answers the "system" command's questions from the script host's running instances: whether a
 * restore is under way, and whether an instance still runs.
 */
#include "shell/system_host.h"

#include "shell/game_script.h"
#include "shell/interaction.h"

namespace {

// Matches by address, each Inst cast to its ScriptCommand::Instance base; null when the instance
// is no longer among the running ones.
smart_ptr<Script::Inst>* find_instance(const ScriptCommand::Instance* instance) {
  for (smart_ptr<Script::Inst>& running : game_script().instances)
    if (static_cast<const ScriptCommand::Instance*>(running.get()) == instance) return &running;
  return nullptr;
}

}  // namespace

bool GameSystemHost::InRestore() { return in_restore(); }

std::shared_ptr<void> GameSystemHost::Hold(const ScriptCommand::Instance* instance) {
  smart_ptr<Script::Inst>* running = find_instance(instance);
  // Null when the instance has ended, so the caller holds nothing.
  if (!running) return nullptr;
  // A copy of the instance's smart_ptr, type-erased behind shared_ptr<void>.
  return std::make_shared<smart_ptr<Script::Inst>>(*running);
}

bool GameSystemHost::Running(const ScriptCommand::Instance* instance) { return find_instance(instance) != nullptr; }
