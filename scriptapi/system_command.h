// The story command "system": Squirrel code compiled with the story script
// (from a text file in "system", or the raw lines under the statement) and run
// on system_vm each time the command executes; its integer result becomes the
// instance's result.
#pragma once
#include "storyscript/command.h"

class SystemCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};
