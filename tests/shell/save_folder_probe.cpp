// Prints where this copy of the program would keep its saves.
#include <cstdio>

#include "shell/save_folder.h"
#include "shell/shell_unit.h"
#include "tests/support/units.h"

int main() {
  // The save folder is chosen inside a run of the shell's unit, as in the game.
  test::Units shell({kShellUnit});
  std::fputs(save_path("").c_str(), stdout);
  return 0;
}
