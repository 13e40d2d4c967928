// The five sound channels (music, ambient sound, effects, voice, system
// sounds), their category volumes from "Config", and the channel operations
// the script API and the save record use.
#pragma once
#include <cstdint>
#include <string>

#include "audio/sound.h"
#include "audio/sound_port.h"

enum SoundChannel : int32_t { kMusic = 0, kAmbient = 1, kEffects = 2, kVoice = 3, kSystem = 4 };
constexpr int32_t kSoundChannels = 5;
// Channels 0 to 3 belong to the story: stopped together and saved.
constexpr int32_t kStoryChannels = 4;

struct SoundChannelInfo {
  const char* word;    // the story command
  const char* folder;  // of its sound files
  bool loop;           // sounds loop unless the line says otherwise
  const char* key;     // category volume key, scaled by "VolMAS"
};
extern const SoundChannelInfo sound_channel_table[kSoundChannels];

// A channel: the last sound opened for it, the port that plays, and what the
// story commands recorded for saves.
class SoundState : public Sound, public SoundPort {
public:
  ~SoundState() override = default;
  std::string name;  // the looping sound the story started last
  int32_t pan = 0;
  int32_t volume = 0;
};

// Index = channel; exists between the unit's init and exit.
SoundState* sound_states();
// Whether "sound" plays nothing; muted until unmuted or the volumes are
// restored.
bool system_sound_muted();
void mute_system_sound();
void unmute_system_sound();

// Plays the sound opened for the channel. A file that does not decode, or a
// device that fails, has been logged where it was found; the channel stays
// silent and the game goes on.
void play_channel(SoundState& channel, bool loop);

void stop_all_sound();
void play_system_sound(const std::string& name);
void play_sound(const std::string& name);
void play_voice(const std::string& name, int32_t volume);
void stop_voice();
void fade_voice();
bool is_voice_playing();
void mute_bgm();
void restore_volume();
void play_music(const std::string& name, bool loop, int32_t volume);
bool is_music_playing();
void stop_music();
void set_music_volume(int32_t value);

