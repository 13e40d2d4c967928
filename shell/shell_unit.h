// The game shell's unit and the program's run: the shell's singletons and
// commands, the archives beside the game and the main loop.
#pragma once
#include "foundation/module.h"

// The main window object (no window yet), the interaction, the script
// host, the screen images, the read marks; registers "def", "var" and
// "quit".
void shell_module_init();
void shell_module_exit();
inline constexpr Module kShellUnit{"game shell", shell_module_init, shell_module_exit, 8};

// Every "*.dat" of the game folder into the resource store, after the folder
// itself for loose files; an archive that does not open is left out, its
// name logged ("ロード失敗"), and the game goes on without it.
void open_packs();
// After the window exists: opens the archives, reads the persistent data,
// enters "start", runs the main loop until the quit message. A failure the
// run keeps (a fatal script error, no "start", running out of memory) is
// its run_failed(). The program stops the sound and writes the persistent
// data after it, and decides the exit status (app/program.h).
void run_game();
// One pass of the main loop; false once the game is quitting.
bool main_loop_pass();
