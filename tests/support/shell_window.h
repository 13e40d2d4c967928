// The shell's main window on a test back end, brought up and taken down as
// the start-up table would, for fixtures and benchmarks that run the shell.
#pragma once
#include "platform/sound.h"
#include "platform/window.h"
#include "platform/window_system.h"
#include "shell/game_window.h"
#include "shell/main_unit.h"
#include "tests/support/units.h"

namespace test {

inline void open_shell_window(WindowSystem& windows) {
  set_window_system(&windows);
  start_units({kWindowUnit, kSoundDeviceUnit, kShellUnit});
  // The window opens the sound device as it is made.
  main_window().Create();
}

inline void close_shell_window() {
  destroy_window(main_window().handle);
  end_units();
  set_window_system(nullptr);
}

}  // namespace test
