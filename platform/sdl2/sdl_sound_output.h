// The SDL audio device as the mixer's output: 44.1 kHz, 16-bit stereo, SDL
// converting to whatever the driver wants. While no voice plays the device's
// thread rests inside the pull (SDL's own pause keeps it waking to write
// silence); the next voice to start wakes it, and the device, run dry of
// silence meanwhile, plays the new sound from its first sample.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/sound_output.h"

class SdlSoundOutput : public SoundOutput {
public:
  // Frames the device asks for at a time. Each pull wakes the device's
  // thread, which costs far more than mixing the pull: 2048 frames (46 ms)
  // halve the wake-ups of 1024, and a sound started while music plays still
  // begins within one such period. The period argument is for measuring.
  static constexpr int kPeriodFrames = 2048;

  explicit SdlSoundOutput(int period_frames = kPeriodFrames) : period_frames_(period_frames) {}
  ~SdlSoundOutput() override;
  bool Open(SoundMixer& mixer, std::string& error) override;
  void Close() override;
  void Resume() override;

  // True while the device's thread rests for want of sound.
  bool Resting();

private:
  static void Pull(void* user, uint8_t* stream, int len);

  const int period_frames_;
  uint32_t device_ = 0;
  SoundMixer* mixer_ = nullptr;
  bool idle_ = false;  // the device thread's own: the last pull ended every voice
  std::mutex mutex_;
  std::condition_variable wake_;
  bool closing_ = false;
  bool resting_ = false;
};
