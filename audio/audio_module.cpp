// Start-up and tear-down of the sound channels and their commands: the
// "sound commands" unit, the story's side of the three sound units.
#include "audio/audio_module.h"

#include <optional>

#include "audio/sound_channels.h"
#include "audio/sound_command.h"
#include "foundation/module.h"

namespace {

// Everything the unit owns: made by init, gone at exit, the commands before
// the channels they play on.
struct SoundCommandState {
  SoundState channels[kSoundChannels];
  bool system_sound_muted = false;
  SoundCommand commands[kSoundChannels] = {
      {sound_channel_table[0].loop, 0, sound_channel_table[0].folder},
      {sound_channel_table[1].loop, 1, sound_channel_table[1].folder},
      {sound_channel_table[2].loop, 2, sound_channel_table[2].folder},
      {sound_channel_table[3].loop, 3, sound_channel_table[3].folder},
      {sound_channel_table[4].loop, 4, sound_channel_table[4].folder},
  };
};

std::optional<SoundCommandState> state;

SoundCommandState& sound_command_state(const char* accessor) {
  return unit_state(state, accessor);
}

}  // namespace

SoundState* sound_states() { return sound_command_state("sound_states").channels; }
bool system_sound_muted() { return sound_command_state(__func__).system_sound_muted; }
void mute_system_sound() { sound_command_state(__func__).system_sound_muted = true; }
void unmute_system_sound() { sound_command_state(__func__).system_sound_muted = false; }

void sound_commands_module_init() {
  SoundCommandState& s = state.emplace();
  for (int32_t n = 0; n < kSoundChannels; ++n) register_command(sound_channel_table[n].word, &s.commands[n]);
}

void sound_commands_module_exit() {
  if (!state) return;
  for (const SoundCommand& command : state->commands) unregister_command(&command);
  state.reset();
}
