// The game shell's state, private to shell/: everything the unit owns, made
// by shell_module_init and gone at shell_module_exit, so a second init starts
// afresh by construction.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "shell/def_commands.h"
#include "shell/game_script.h"
#include "shell/game_window.h"
#include "shell/save_block.h"
#include "shell/shell_commands.h"
#include "shell/static_data.h"
#include "shell/story_watch.h"

// The player's input, the pointer, the modes and the flags (interaction.h).
struct Interaction {
  int32_t input_code = 0;
  bool input_by_mouse = false;
  bool input_by_repeat = false;  // from a held key's auto-repeat
  int32_t mouse_x = 0, mouse_y = 0;
  bool left_down = false;  // the left button, as the last mouse message had it
  bool interrupt_flag = false;
  bool quit_flag = false;  // set once, never cleared
  uint32_t quit_tick = 0;  // when the quit message was seen
  bool overrun_said = false;  // a script ran on past the close: said and stopped
  uint32_t quit_waits = 0;  // the wait() calls that have returned 0 for the quit
  uint64_t waits = 0;  // pumps that waited or cleared the input: the screen handed back
  bool skip_mode = false;
  bool auto_mode = false;
  uint64_t inputs = 0;  // inputs posted with a code, counted
  int32_t last_input = 0;  // the code last posted
};

// Members are destroyed bottom up: the script host before the screen images,
// the window object last, as the unit has always taken them down.
struct ShellState {
  ShellState();
  ShellState(const ShellState&) = delete;
  ShellState& operator=(const ShellState&) = delete;

  GameWindowI window;
  Interaction interaction;
  Image screen, snapshot;
  GameScriptI script;

  // The folder save_path chose (empty until its first call) and whether
  // "nowhere to save" was said.
  std::string save_directory;
  bool nowhere_said = false;

  // The read marks, with the set of the script last asked about kept apart.
  ReadMarks marks;
  ReadRuns current_marks;
  std::string current_marks_name;

  // The main loop's watch on a story that never hands the screen back.
  StoryWatch story_watch;

  // Registered by the program's start-up table after the shell's init.
  std::vector<SaveRecord> save_records;

  // The registry keeps their addresses while the unit runs.
  DefCommand def_command;
  VarCommand var_command;
  QuitCommand quit_command;
};

// The running unit's state; unit_not_started(accessor) when it is not running.
ShellState& shell_state(const char* accessor);
// Null when the unit is not running, for the few calls that answer anyway.
ShellState* running_shell();
