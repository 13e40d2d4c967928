// The audio output a back end provides: it opens a device at 44.1 kHz,
// 16-bit stereo, and pulls from the mixer on its own thread until closed.
// While no voice plays an output may rest its device; Resume wakes it.
#pragma once
#include <string>

class SoundMixer;

class SoundOutput {
public:
  virtual ~SoundOutput() = default;
  // False, with the system's text in `error`, when no device could be opened.
  virtual bool Open(SoundMixer& mixer, std::string& error) = 0;
  // Waits until the mixer is no longer called.
  virtual void Close() = 0;
  // A voice has started playing (called after the mixer knows it).
  virtual void Resume() {}
};
