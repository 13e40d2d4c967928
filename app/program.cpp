// The program's run and its shutdown (see program.h): the shutdown needs the
// sound, which sits above the shell that runs the game.
#include "app/program.h"

#include <exception>

#include "audio/sound_channels.h"
#include "audio/sound_port.h"
#include "shell/main_unit.h"
#include "shell/static_data.h"

int run_program() {
  const int status = run_game();
  stop_all_sound();
  sound_shutdown();
  try {
    save_static_data();
  } catch (const std::exception&) {
  }
  return status;
}
