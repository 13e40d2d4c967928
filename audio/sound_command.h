// The story commands "bgm", "env", "se", "voice" and "sound": each starts,
// re-levels or stops the sound of one channel, and records in the channel
// what a save must know.
#pragma once
#include <cstdint>
#include <string>

#include "storyscript/command.h"

class SoundCommand : public ScriptCommand {
public:
  SoundCommand(bool loop, int32_t channel, const char* folder)
      : loop(loop), channel(channel), folder(folder) {}
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;

  const bool loop;
  const int32_t channel;
  const std::string folder;
};

// The words of one line turned into the seven keyed parameters.
struct SoundWords {
  bool loop = false;
  bool volume_given = false;
  bool pan_given = false;
  int32_t volume = 0;
  int32_t pan = 0;
  int32_t fade = 0;  // ms
  std::string name;
};
SoundWords parse_sound_words(const ScriptCommand::Arg& words, bool loop_by_default);

