// Prints where this copy of the program would keep its saves.
#include <cstdio>

#include "shell/main_unit.h"
#include "shell/save_folder.h"

int main() {
  // The save folder is chosen inside a run of the shell's unit, as in the game.
  shell_module_init();
  std::fputs(save_path("").c_str(), stdout);
  shell_module_exit();
  return 0;
}
