// What the shell needs of the units built above it (the sound and the
// stage): the program registers their jobs here at start-up, since the shell
// may not include them. A job nobody registered does nothing.
#pragma once

struct ShellLinks {
  // Stops sound channels 0 to 3.
  void (*stop_all_sound)() = nullptr;
  // Makes the set of live sound ports unusable before the exit routines run.
  void (*sound_shutdown)() = nullptr;
  // Empties every image slot and resets the colour filter.
  void (*clear_stage)() = nullptr;
};

ShellLinks& shell_links();

void shell_stop_all_sound();
void shell_sound_shutdown();
void shell_clear_stage();
