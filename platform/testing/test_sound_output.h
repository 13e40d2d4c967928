// A sound output without a device: it opens (or refuses to) on demand and
// never calls the mixer, so tests render it themselves.
#pragma once
#include "platform/sound_output.h"

class TestSoundOutput : public SoundOutput {
public:
  bool Open(SoundMixer&, std::string& error) override {
    if (!available) error = "no audio device";
    opened += available;
    return available;
  }
  void Close() override { ++closed; }
  void Resume() override { ++resumed; }

  bool available = true;
  int opened = 0;
  int closed = 0;
  int resumed = 0;
};
