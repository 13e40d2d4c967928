// The SDL audio device as the mixer's output: 44.1 kHz, 16-bit stereo, SDL
// converting to whatever the driver wants.
#pragma once
#include <cstdint>

#include "platform/sound_output.h"

class SdlSoundOutput : public SoundOutput {
public:
  ~SdlSoundOutput() override;
  bool Open(SoundMixer& mixer, std::string& error) override;
  void Close() override;

private:
  uint32_t device_ = 0;
};
