// Root functions over the sound channels. Each forwards to the channel
// operation it names; empty names and the restore test are the channels'.
#include "audio/sound_channels.h"
#include "scriptapi/system_api.h"

namespace {

// Passed as the count, this makes Squirrel's parameter check take the count from the mask's
// length, so the call must match the mask exactly.
constexpr SQInteger kExact = SQ_MATCHTYPEMASKSTRING;

SQInteger sound(HSQUIRRELVM vm) {
  Squat p(vm, false);
  play_system_sound(p.GetString(2, ""));
  return 0;
}

SQInteger play_voice_fn(HSQUIRRELVM vm) {
  Squat p(vm, false);
  // The mask makes the number optional; when a script leaves it out, 100 is passed.
  play_voice(p.GetString(2, ""), p.GetInt(3, 100));
  return 0;
}

SQInteger play_sound_fn(HSQUIRRELVM vm) {
  Squat p(vm, false);
  play_sound(p.GetString(2, ""));
  return 0;
}

SQInteger play_music_fn(HSQUIRRELVM vm) {
  Squat p(vm, false);
  // Only the name is required, so a missing flag reads as false and a missing number as 100.
  play_music(p.GetString(2, ""), p.GetBool(3, false), p.GetInt(4, 100));
  return 0;
}

SQInteger volume_music(HSQUIRRELVM vm) {
  Squat p(vm, false);
  set_music_volume(p.GetInt(2, 0));
  return 0;
}

// A count of -2 lets a call carry just the receiver and a name, while any further arguments must
// still match the mask's types.
constexpr RootFunction kSoundFunctions[] = {
    {"sound", sound, ".s", kExact},
    {"PlayVoice", play_voice_fn, ".si", -2},
    {"StopVoice", run_operation<stop_voice>, ".", kExact},
    {"FadeVoice", run_operation<fade_voice>, ".", kExact},
    {"IsPlayVoice", answer_test<is_voice_playing>, ".", kExact},
    {"IsPlayMusic", answer_test<is_music_playing>, ".", kExact},
    {"MuteBGM", run_operation<mute_bgm>, ".", kExact},
    {"RestoreVolume", run_operation<restore_volume>, ".", kExact},
    {"PlaySound", play_sound_fn, ".s", kExact},
    {"PlayMusic", play_music_fn, ".sbi", -2},
    {"StopMusic", run_operation<stop_music>, ".", kExact},
    {"VolumeMusic", volume_music, ".i", kExact},
    {"MuteSystemSound", run_operation<mute_system_sound>, ".", kExact},
    {"StopAllSound", run_operation<stop_all_sound>, ".", kExact},
};

}  // namespace

// The span views a static table, so it stays valid for the whole run.
std::span<const RootFunction> sound_root_functions() { return kSoundFunctions; }
