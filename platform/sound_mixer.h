// The software mixer behind the sound buffers: each voice keeps its PCM, a
// play cursor, the loop flag and its gains; Render mixes every playing voice
// into 44.1 kHz 16-bit stereo, converting rates by linear interpolation.
// Render runs on the audio device's thread: it takes only the mixer's own
// mutex, never the engine's sound lock, and allocates nothing.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

struct SoundVoice {
  std::vector<int16_t> samples;  // the buffer's bytes, 16-bit aligned
  int32_t bytes = 0;
  int32_t channels = 0;
  int32_t frames = 0;     // whole frames in the buffer
  uint64_t cursor = 0;    // play cursor in frames, 32.32 fixed point
  uint64_t step = 0;      // source frames per output frame, 32.32
  uint64_t played = 0;    // output frames mixed since creation
  int32_t left_gain = 1 << 16;   // 16.16
  int32_t right_gain = 1 << 16;
  int32_t volume = 0;     // hundredths of a decibel, -10000..0
  int32_t pan = 0;        // hundredths of a decibel, -10000..10000
  bool playing = false;
  bool loop = false;
};

class SoundMixer {
public:
  static constexpr int32_t kRate = 44100;
  static constexpr int32_t kChannels = 2;

  SoundMixer() = default;
  SoundMixer(const SoundMixer&) = delete;
  SoundMixer& operator=(const SoundMixer&) = delete;
  ~SoundMixer();

  // A silent, stopped voice of the given format.
  SoundVoice* Add(int32_t channels, int32_t rate, int32_t bytes);
  void Remove(SoundVoice* voice);

  void Play(SoundVoice* voice, bool loop);
  // Pauses; the cursor stays.
  void Pause(SoundVoice* voice);
  bool IsPlaying(const SoundVoice* voice);
  // The play cursor in bytes.
  uint32_t Position(const SoundVoice* voice);
  // Output frames played since the voice was made (a clock for movies).
  uint64_t Played(const SoundVoice* voice);
  void SetLevels(SoundVoice* voice, int32_t volume, int32_t pan);
  // Orders writes made through a lock before the next Render reads them.
  void Publish();

  // Fills `frames` interleaved stereo frames; false once no voice plays on
  // (what was rendered holds every voice's end).
  bool Render(int16_t* out, int32_t frames);
  // True while any voice plays.
  bool Busy();

  size_t VoiceCount();

private:
  void MixVoice(SoundVoice& voice, int32_t* acc, int32_t frames);
  bool AnyPlaying() const;

  std::mutex mutex_;
  std::vector<SoundVoice*> voices_;
  std::array<int32_t, 2 * 1024> acc_{};
};

// Linear amplitude in 16.16 of an attenuation in hundredths of a decibel;
// -10000 and below is silence.
int32_t level_gain(int32_t centibels);
