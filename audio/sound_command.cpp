// The sound story commands (see sound_command.h).
#include "audio/sound_command.h"

#include "audio/sound_channels.h"
#include "audio/sound_resource.h"
#include "foundation/text.h"
#include "foundation/timer.h"
#include "shell/game_script.h"
#include "shell/interaction.h"
#include "storyscript/word_numbers.h"

namespace {

enum class Mode { kVolume, kPan, kFade };

// The fields of every sound command; "exp_" and "pan_" say whether a volume
// or a pan was given.
using C = ScriptCommand;
constexpr auto kFields = C::fields<SoundWords>(
    C::field<SoundWords>("loop", &SoundWords::loop), C::field<SoundWords>("exp_", &SoundWords::volume_given),
    C::field<SoundWords>("pan_", &SoundWords::pan_given), C::field<SoundWords>("exp", &SoundWords::volume),
    C::field<SoundWords>("pan", &SoundWords::pan), C::field<SoundWords>("fade", &SoundWords::fade),
    C::field<SoundWords>("name", &SoundWords::name));

bool is_number_word(const std::string& word) {
  char c = word[0];
  return c == '+' || c == '-' || (c >= '0' && c <= '9');
}

// One leading "+" is dropped, then an optional sign and the digits up to the
// first other byte; no digits give 0. Out-of-range numbers saturate.
int32_t read_number(const std::string& word) {
  const char* p = word.c_str() + (word[0] == '+' ? 1 : 0);
  return read_signed(p);
}

}  // namespace

SoundWords parse_sound_words(const ScriptCommand::Arg& words, bool loop_by_default) {
  SoundWords w;
  w.loop = loop_by_default;
  Mode mode = Mode::kVolume;
  for (const std::string& word : words) {
    if (word.empty()) continue;
    if (is_number_word(word)) {
      const int32_t number = read_number(word);
      if (mode == Mode::kVolume) {
        w.volume = number;
        w.volume_given = true;
      } else if (mode == Mode::kPan) {
        w.pan = number;
        w.pan_given = true;
      } else {
        w.fade = clamp32(int64_t(number) * 1000);
      }
      mode = Mode::kVolume;
    } else if (equal_ascii_nocase(word, "loop")) {
      w.loop = true;
    } else if (equal_ascii_nocase(word, "once")) {
      w.loop = false;
    } else if (equal_ascii_nocase(word, "pan")) {
      w.pan = 0;
      mode = Mode::kPan;
    } else if (equal_ascii_nocase(word, "fade")) {
      w.fade = 4000;
      mode = Mode::kFade;
    } else {
      w.name = word;
    }
  }
  if (!w.name.empty() && !w.volume_given) w.volume = loop_by_default ? 50 : 100;
  // A fade with nothing else fades to silence (or to the default volume).
  if (w.fade != 0 && !w.volume_given && !w.pan_given) {
    w.volume_given = true;
    if (w.name.empty()) w.volume = 0;
  }
  return w;
}

void SoundCommand::Compile(Context& context, const Arg& words) {
  SoundWords w = parse_sound_words(words, loop);
  Param param;
  kFields.Write(param, w);
  context.Emit(param);
}

void SoundCommand::Execute(Instance&, Param& param) {
  SoundWords w = kFields.Read(param);
  const bool looping = w.loop;
  const int32_t volume = w.volume, pan = w.pan, fade = w.fade;
  std::string& name = w.name;
  SoundState& state = sound_states()[channel];

  if (name.empty()) {
    if (w.volume_given) {
      state.SetVolume(volume, fade);
      state.volume = volume;
    }
    if (w.pan_given) {
      state.SetPan(pan, fade);
      state.pan = pan;
    }
    if (!w.volume_given && !w.pan_given) {
      state.Stop();
      state.name.clear();
    }
    return;
  }

  if (loop) access_flag(name.c_str());
  state.Stop();
  if (in_skip() && !loop && !looping) {
    state.SetVolume(volume, 0);
    state.SetPan(pan, 0);
  } else {
    bool found = load_sound_resource(state, folder.c_str(), name.c_str());
    // Volume and pan go in before the play: a short effect would otherwise
    // be heard whole at the previous line's level.
    state.SetVolume(fade != 0 ? 0 : volume, 0);
    state.SetPan(pan, 0);
    if (found) play_channel(state, looping);
    if (fade != 0) state.SetVolume(volume, fade);
    // Not for the device (Play has started the sound): the pace games were timed against.
    sleep_ms(10);
  }
  state.volume = volume;
  state.pan = pan;
  state.name = looping ? name : std::string();
}
