// "page": every queued motion of the stage run to its end, the stage shown
// at once. "wait" [seconds]: the same, then the script holds for whole
// seconds while messages are handled; the OK input ends it (and cancels
// skip), and so do skip mode and quitting, each tested after a pump, so in
// skip mode a wait still lasts until the first message. A negative time
// waits for one message without limit.
#pragma once
#include "storyscript/command.h"

class PageCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};

class WaitCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};

// Finishes the stage's actions, composes it into the screen and presents.
void show_page();
