// The jobs the units above the shell register for it (see shell_links.h).
#include "shell/shell_links.h"

namespace {
ShellLinks links;
}

ShellLinks& shell_links() { return links; }

void shell_stop_all_sound() {
  if (links.stop_all_sound) links.stop_all_sound();
}
void shell_sound_shutdown() {
  if (links.sound_shutdown) links.sound_shutdown();
}
void shell_clear_stage() {
  if (links.clear_stage) links.clear_stage();
}
