// The game's folder: the program's own unless the command line names one.
#include "shell/game_folder.h"

#include "foundation/file_system.h"
#include "foundation/path.h"

namespace {
// Outside the shell's unit: main sets it before any unit starts (it is the
// working folder and the error log's place), and it holds across runs.
std::string folder;
}

const std::string& game_folder() {
  if (folder.empty()) folder = add_trailing_backslash(path_directory(exe_path()));
  return folder;
}

void set_game_folder(const std::string& path) { folder = path.empty() ? std::string() : add_trailing_backslash(path); }
