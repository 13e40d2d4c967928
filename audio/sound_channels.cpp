// The sound channels and their operations (see sound_channels.h).
#include "audio/sound_channels.h"

#include <exception>

#include "audio/sound_resource.h"
#include "shell/game_config.h"
#include "shell/interaction.h"

// Rows follow the SoundChannel indices: bgm is kMusic (0), env kAmbient (1), se kEffects (2),
// voice kVoice (3), sound kSystem (4). Only the two background channels loop by default.
const SoundChannelInfo sound_channel_table[kSoundChannels] = {
    {"bgm", "sound/bgm", true, "VolBGM"},
    {"env", "sound/env", true, "VolENV"},
    {"se", "sound/se", false, "VolSE"},
    {"voice", "voice", false, "VolVO"},
    {"sound", "system", false, "VolSYS"},
};

namespace {

// n must lie in 0 to kSoundChannels - 1, and is used only between the unit's init and exit, while
// sound_states() exists.
SoundState& channel(int32_t n) { return sound_states()[n]; }

// Engine errors were logged when raised; the script goes on.
template <typename F>
void dropping_errors(F f) {
  // Only std::exception is swallowed; anything else still leaves the caller.
  try {
    f();
  } catch (const std::exception&) {
  }
}

}  // namespace

void play_channel(SoundState& s, bool loop) {
  // The channel is passed twice because SoundState is both the Sound that is played and the
  // SoundPort that plays it.
  dropping_errors([&] { s.Play(s, loop); });
}

void stop_all_sound() {
  // Only the four story channels stop; a system sound keeps playing.
  for (int32_t n = 0; n < kStoryChannels; ++n) channel(n).Stop();
}

void play_system_sound(const std::string& name) {
  if (system_sound_muted() || in_restore()) return;
  SoundState& s = channel(kSystem);
  // The file is "se_" plus the name, so "click" looks for "se_click" in sound/se; if the lookup
  // fails, nothing plays.
  if (!load_sound_resource(s, "sound/se", ("se_" + name).c_str())) return;
  // "VolSYS" unscaled by the master volume, read anew each time.
  s.SetCategoryVolume(shell_config("VolSYS"), 0);
  s.SetVolume(100, 0);
  s.SetPan(0, 0);
  play_channel(s, false);
}

void play_sound(const std::string& name) {
  if (name.empty()) return;
  dropping_errors([&] {
    SoundState& s = channel(kEffects);
    // The effects channel is closed before the lookup, so a failed lookup leaves it without the
    // previous sound.
    s.Close();
    if (!load_sound_resource(s, "sound/se", name.c_str())) return;
    s.SetVolume(100, 0);
    s.SetPan(0, 0);
    s.Play(s, false);
  });
}

void play_voice(const std::string& name, int32_t volume) {
  if (in_restore() || name.empty()) return;
  dropping_errors([&] {
    SoundState& s = channel(kVoice);
    s.Close();
    if (!load_sound_resource(s, "voice", name.c_str())) return;
    s.SetVolume(volume, 0);
    s.SetPan(0, 0);
    s.Play(s, false);
  });
}

void stop_voice() { channel(kVoice).Stop(); }
// The voice fades to silence over 2000 ms but is not stopped.
void fade_voice() { channel(kVoice).SetVolume(0, 2000); }
bool is_voice_playing() { return channel(kVoice).IsPlaying(); }

void mute_bgm() {
  // With MuteBGM set, music drops to half while a voice plays, or comes back to full over a
  // second.
  if (shell_config("MuteBGM") != 0) channel(kMusic).Dim(is_voice_playing());
}

void restore_volume() {
  int32_t master = shell_config("VolMAS");
  int32_t keys[kSoundChannels];
  // Read in the game's own order: music, effects, voice, ambient, system.
  for (int32_t n : {kMusic, kEffects, kVoice, kAmbient, kSystem})
    keys[n] = shell_config(sound_channel_table[n].key);
  // System sounds are unmuted before the new levels go in.
  unmute_system_sound();
  for (int32_t n = 0; n < kSoundChannels; ++n)
    channel(n).SetCategoryVolume(static_cast<int32_t>(static_cast<int64_t>(master) * keys[n] / 100), 0);
}

void play_music(const std::string& name, bool loop, int32_t volume) {
  if (in_restore() || name.empty()) return;
  dropping_errors([&] {
    SoundState& s = channel(kMusic);
    s.Close();
    // Not found: the music stops and the new port stays silent.
    load_sound_resource(s, "sound/bgm", name.c_str());
    s.SetCategoryVolume(volume, 0);
    s.SetVolume(100, 0);
    s.SetPan(0, 0);
    s.Play(s, loop);
  });
}

bool is_music_playing() { return channel(kMusic).IsPlaying(); }
void stop_music() { channel(kMusic).Stop(); }
// The value is used as given, without the master scaling that restore_volume applies.
void set_music_volume(int32_t value) { channel(kMusic).SetCategoryVolume(value, 0); }

