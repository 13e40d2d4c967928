// The shell's main window on a test back end, brought up and taken down as
// the start-up table would, for fixtures and benchmarks that run the shell.
#pragma once
#include "platform/sound.h"
#include "platform/window.h"
#include "platform/window_system.h"
#include "shell/game_window.h"
#include "shell/main_unit.h"

namespace test {

inline void open_shell_window(WindowSystem& windows) {
  window_module_init();
  set_window_system(&windows);
  // The window opens the sound device as it is made.
  xsound_module_init();
  shell_module_init();
  main_window().Create();
}

inline void close_shell_window() {
  destroy_window(main_window().handle);
  shell_module_exit();
  xsound_module_exit();
  set_window_system(nullptr);
  window_module_exit();
}

}  // namespace test
