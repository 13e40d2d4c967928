// The shell's story commands "movie", "reset" and "quit", and the three
// functions the script API calls beside them.
#pragma once
#include "storyscript/command.h"

class MovieCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};

class ResetCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};

class QuitCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};

// The window caption (CP932).
void set_title(const char* text);
// Drops every running script and starts "title"; then a restore is under way.
void reset_game();
// Asks the window to close; true when it still had one to ask.
bool quit_game();
