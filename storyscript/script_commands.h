// The commands with which one story script hands control to another: "load"
// replaces everything that runs, "call" runs a script on top of the caller.
#pragma once
#include "foundation/module.h"
#include "storyscript/command.h"

class LoadCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};

// "call name#tag": after the called script has finished, the caller goes on
// at its own label tag (right after the command without a tag).
class CallCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};

// Registers "call", then "load"; the exit unregisters them.
void script_commands_module_init();
void script_commands_module_exit();
inline constexpr Module kScriptCommandsUnit{"call and load commands", script_commands_module_init,
                                            script_commands_module_exit, 14};
