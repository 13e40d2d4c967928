// The shell's story command "quit", the three functions the script API calls
// beside it, and the movie's playing ("movie" and "reset" also stop the sound
// and clear the stage, so they live in view/).
#pragma once
#include <string>

#include "shell/interaction.h"
#include "storyscript/command.h"

class QuitCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};

// Plays the game folder's movie NAME unless the "Movie" setting is 0, until
// it ends, the window closes, Escape or the right button, or with SKIP a
// click, Return, Space or Ctrl.
void play_movie(const std::string& name, bool skip);
// The window caption (CP932).
void set_title(const char* text);
// Drops every running script and starts "title"; then a restore is under way.
void reset_game();
// Asks the window to close; true when it still had one to ask.
bool quit_game();
