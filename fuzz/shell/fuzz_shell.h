// What the save data reaches of the shell, brought up by the shell's unit as
// the program does (the main window object without a window, the script host
// with the 4000 cells) and an empty resource store (every saved script fails
// to load), in a work folder of its own.
#pragma once
#include "fuzz/work_folder.h"
#include "pack/pack_storage.h"
#include "shell/shell_unit.h"
#include "tests/support/units.h"

inline void fuzz_shell(const char* work_folder_name) {
  fuzz::enter_work_folder(work_folder_name);
  test::keep_units({kResourceStoreUnit, kShellUnit});
}
