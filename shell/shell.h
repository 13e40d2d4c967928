// The game shell: the main window, the message pump and input, the script
// host and its variable cells, the save folder, saves and the persistent
// data, and the program's main loop.
//   shell_unit.h     the shell's unit, the archives and the run
//   game_window.h    GameWindowI: the main window, its input codes and modes
//   interaction.h    the one message pump, the input code, skip and auto
//   closing.h        how the game ends: the close, the grace, the one verdict
//   input_codes.h    the input codes and the names scripts know them by
//   game_script.h    GameScriptI: the script host and the variable cells
//   def_commands.h   "var" and "def", done while a script compiles
//   shell_commands.h "quit", the movie's playing and what the script API calls
//   game_config.h    the game's "Config" settings as the shell reads them
//   game_folder.h    the game's folder
//   save_folder.h    where the game keeps its files
//   save_block.h     the engine's share of a save file, and the save records
//   save_dialog.h    the save-file dialog through a helper program
//   static_data.h    the persistent data file "static.sav"
//   shell_parts.h    (private) the unit's owners, each private to its file
//   missing_script.h (private) what a missing story script's load error says
//   story_watch.h    (private) the main loop's watch for a story that never
//                    hands the screen back
#pragma once
#include "shell/closing.h"
#include "shell/def_commands.h"
#include "shell/game_config.h"
#include "shell/game_folder.h"
#include "shell/game_script.h"
#include "shell/game_window.h"
#include "shell/input_codes.h"
#include "shell/interaction.h"
#include "shell/save_block.h"
#include "shell/save_dialog.h"
#include "shell/save_folder.h"
#include "shell/shell_commands.h"
#include "shell/shell_unit.h"
#include "shell/static_data.h"
