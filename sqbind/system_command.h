// The story command "system": Squirrel code compiled with the story script
// (from a text file in "system", or the raw lines under the statement) and run
// on system_vm each time the command executes; its integer result becomes the
// instance's result.
#pragma once
#include <memory>

#include "storyscript/command.h"

// What the command needs of the game shell, which is built above this folder:
// the shell registers its implementation at start-up.
class SystemHost {
public:
  // The restore test: state loading, a game reset or quit has begun.
  virtual bool InRestore() = 0;
  // An owning reference to the running instance (null when it is not one of
  // the host's): the code the command runs can end the instance (a reset, a
  // state load, a story "load" reached through a nested script), and a held
  // one can neither dangle nor have its address taken by a new instance.
  virtual std::shared_ptr<void> Hold(const ScriptCommand::Instance* instance) = 0;
  // Whether the instance is still among the running ones.
  virtual bool Running(const ScriptCommand::Instance* instance) = 0;

protected:
  ~SystemHost() = default;
};

// Null: no shell (tests of the command alone); the result is then always stored.
void set_system_host(SystemHost* host);

class SystemCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};

// Registered under "system" by the script API's start-up.
extern SystemCommand system_command;
