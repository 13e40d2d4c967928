// The shell's side of the "system" command: the restore test and the
// running instances of the script host.
#pragma once
#include "sqbind/system_command.h"

class GameSystemHost : public SystemHost {
public:
  bool InRestore() override;
  std::shared_ptr<void> Hold(const ScriptCommand::Instance* instance) override;
  bool Running(const ScriptCommand::Instance* instance) override;
};
