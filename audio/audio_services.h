// What the sound channels and commands need of the game shell, which sits
// above the audio folder: a small interface installed at start-up. Tests
// install fakes; the default answers "not skipping, not restoring", marks
// nothing, reads the "Config" table through the binding and really sleeps.
#pragma once
#include <cstdint>
#include <string>

class AudioServices {
public:
  virtual bool InSkip();
  // True while a state is being loaded, reset or quit.
  virtual bool InRestore();
  // Records that a looping sound was named by the story.
  virtual void AccessFlag(const std::string& name);
  virtual int32_t GetConfig(const char* key);
  virtual void Sleep(int32_t ms);

protected:
  ~AudioServices() = default;
};

// Null restores the default.
void set_audio_services(AudioServices* services);
AudioServices& audio_services();
