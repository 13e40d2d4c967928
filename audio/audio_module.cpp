// Start-up and tear-down of the sound channels and their commands.
#include "audio/audio_module.h"

#include "audio/sound_channels.h"
#include "audio/sound_command.h"

void sound_command_module_init() {
  open_sound_channels();
  register_sound_commands();
}

void sound_command_module_exit() {
  unregister_sound_commands();
  close_sound_channels();
}
