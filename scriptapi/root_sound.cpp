// Root functions over the sound channels. Each forwards to the channel
// operation it names; empty names and the restore test are the channels'.
#include "audio/sound_channels.h"
#include "scriptapi/system_api.h"

namespace {

constexpr SQInteger kExact = SQ_MATCHTYPEMASKSTRING;

SQInteger push_bool(HSQUIRRELVM vm, bool value) {
  sq_pushbool(vm, value ? SQTrue : SQFalse);
  return 1;
}

SQInteger sound(HSQUIRRELVM vm) {
  Squat p(vm, false);
  play_system_sound(p.GetString(2, ""));
  return 0;
}

SQInteger play_voice_fn(HSQUIRRELVM vm) {
  Squat p(vm, false);
  play_voice(p.GetString(2, ""), p.GetInt(3, 100));
  return 0;
}

SQInteger stop_voice_fn(HSQUIRRELVM) {
  stop_voice();
  return 0;
}

SQInteger fade_voice_fn(HSQUIRRELVM) {
  fade_voice();
  return 0;
}

SQInteger is_play_voice(HSQUIRRELVM vm) { return push_bool(vm, is_voice_playing()); }
SQInteger is_play_music(HSQUIRRELVM vm) { return push_bool(vm, is_music_playing()); }

SQInteger mute_bgm_fn(HSQUIRRELVM) {
  mute_bgm();
  return 0;
}

SQInteger restore_volume_fn(HSQUIRRELVM) {
  restore_volume();
  return 0;
}

SQInteger play_sound_fn(HSQUIRRELVM vm) {
  Squat p(vm, false);
  play_sound(p.GetString(2, ""));
  return 0;
}

SQInteger play_music_fn(HSQUIRRELVM vm) {
  Squat p(vm, false);
  play_music(p.GetString(2, ""), p.GetBool(3, false), p.GetInt(4, 100));
  return 0;
}

SQInteger stop_music_fn(HSQUIRRELVM) {
  stop_music();
  return 0;
}

SQInteger volume_music(HSQUIRRELVM vm) {
  Squat p(vm, false);
  set_music_volume(p.GetInt(2, 0));
  return 0;
}

SQInteger mute_system_sound_fn(HSQUIRRELVM) {
  mute_system_sound();
  return 0;
}

SQInteger stop_all_sound_fn(HSQUIRRELVM) {
  stop_all_sound();
  return 0;
}

constexpr RootFunction kSoundFunctions[] = {
    {"sound", sound, ".s", kExact},
    {"PlayVoice", play_voice_fn, ".si", -2},
    {"StopVoice", stop_voice_fn, ".", kExact},
    {"FadeVoice", fade_voice_fn, ".", kExact},
    {"IsPlayVoice", is_play_voice, ".", kExact},
    {"IsPlayMusic", is_play_music, ".", kExact},
    {"MuteBGM", mute_bgm_fn, ".", kExact},
    {"RestoreVolume", restore_volume_fn, ".", kExact},
    {"PlaySound", play_sound_fn, ".s", kExact},
    {"PlayMusic", play_music_fn, ".sbi", -2},
    {"StopMusic", stop_music_fn, ".", kExact},
    {"VolumeMusic", volume_music, ".i", kExact},
    {"MuteSystemSound", mute_system_sound_fn, ".", kExact},
    {"StopAllSound", stop_all_sound_fn, ".", kExact},
};

}  // namespace

std::span<const RootFunction> sound_root_functions() { return kSoundFunctions; }
