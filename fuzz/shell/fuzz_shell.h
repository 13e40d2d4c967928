// What the save data reaches of the shell, brought up as its unit does: the
// interaction state, the main window object (no window, so nothing is
// shown), the script host with the 4000 cells, and an empty resource store
// (every saved script fails to load).
#pragma once
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "pack/pack_storage.h"
#include "shell/game_script.h"
#include "shell/game_window.h"
#include "shell/interaction.h"

inline void fuzz_shell() {
  init_interaction();
  init_main_window();
  init_game_script();
  resource_store_module_init();
}

// The error log lands in a private folder, removed at exit.
inline void fuzz_work_dir() {
  static std::string dir;
  char pattern[] = "/tmp/tavi-fuzz-XXXXXX";
  if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
  dir = pattern;
  std::atexit([] {
    unlink((dir + "/ERROR.txt").c_str());
    rmdir(dir.c_str());
  });
}
