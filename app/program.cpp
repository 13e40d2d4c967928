// The program's run and its shutdown (see program.h): the shutdown needs the
// sound, which sits above the shell that runs the game.
#include "app/program.h"

#include "audio/sound_channels.h"
#include "audio/sound_port.h"
#include "foundation/run_failure.h"
#include "shell/shell_unit.h"
#include "shell/static_data.h"

int run_program() {
  run_game();
  stop_all_sound();
  sound_shutdown();
  // A static.sav that could not be written is said by the log and fails the
  // run: the player's read marks and global cells are gone.
  if (!save_static_data()) note_failed_run();
  return run_failed() ? 1 : 0;
}
