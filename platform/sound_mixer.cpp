// The software mixer (see sound_mixer.h).
#include "platform/sound_mixer.h"

#include <algorithm>
#include <cmath>

// Converts hundredths of a decibel into a 16.16 fixed-point gain. -10000 or less is silence, 0 or
// more is unity (65536), and -600 gives about 32846, just over half.
int32_t level_gain(int32_t centibels) {
  if (centibels <= -10000) return 0;
  if (centibels >= 0) return 1 << 16;
  return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, centibels / 2000.0)));
}

SoundMixer::~SoundMixer() {
  for (SoundVoice* v : voices_) delete v;
}

SoundVoice* SoundMixer::Add(int32_t channels, int32_t rate, int32_t bytes) {
  auto* voice = new SoundVoice;
  // Samples are 16-bit, so an odd byte count rounds up: 5 bytes make 3 samples.
  voice->samples.assign((static_cast<size_t>(bytes) + 1) / 2, 0);
  voice->bytes = bytes;
  voice->channels = channels;
  voice->frames = bytes / (channels * 2);
  // The step is in 32.32 fixed point, in source frames per output frame. With kRate at 44100, a
  // 22050 Hz voice steps 2^31, half a frame.
  voice->step = (static_cast<uint64_t>(rate) << 32) / kRate;
  // Only the list is guarded, because Render walks it under the same mutex.
  std::lock_guard lock(mutex_);
  voices_.push_back(voice);
  return voice;
}

void SoundMixer::Remove(SoundVoice* voice) {
  {
    std::lock_guard lock(mutex_);
    voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end());
  }
  // Once the voice is off the list, Render cannot reach it, so it is deleted outside the lock.
  delete voice;
}

void SoundMixer::Play(SoundVoice* voice, bool loop) {
  std::lock_guard lock(mutex_);
  voice->loop = loop;
  // A voice with no whole frame never starts.
  voice->playing = voice->frames > 0;
}

void SoundMixer::Pause(SoundVoice* voice) {
  std::lock_guard lock(mutex_);
  voice->playing = false;
}

bool SoundMixer::IsPlaying(const SoundVoice* voice) {
  std::lock_guard lock(mutex_);
  return voice->playing;
}

uint32_t SoundMixer::Position(const SoundVoice* voice) {
  std::lock_guard lock(mutex_);
  // Gives the byte offset of the whole frame under the cursor. Frame 100 of stereo gives 400.
  return static_cast<uint32_t>((voice->cursor >> 32) * voice->channels * 2);
}

uint64_t SoundMixer::Played(const SoundVoice* voice) {
  std::lock_guard lock(mutex_);
  return voice->played;
}

void SoundMixer::SetLevels(SoundVoice* voice, int32_t volume, int32_t pan) {
  // Positive pan attenuates the left side, negative the right, as the
  // buffers' pan in decibels means.
  int64_t gain = level_gain(volume);
  // With pan 600 at volume 0, left is 65536 * 32846 >> 16 = 32846 and right stays 65536.
  int64_t left = pan > 0 ? gain * level_gain(-pan) >> 16 : gain;
  int64_t right = pan < 0 ? gain * level_gain(pan) >> 16 : gain;
  std::lock_guard lock(mutex_);
  voice->volume = volume;
  voice->pan = pan;
  voice->left_gain = static_cast<int32_t>(left);
  voice->right_gain = static_cast<int32_t>(right);
}

// Taking the mutex orders sample writes made under a Lock before the next Render reads them.
void SoundMixer::Publish() { std::lock_guard lock(mutex_); }

size_t SoundMixer::VoiceCount() {
  std::lock_guard lock(mutex_);
  return voices_.size();
}

// Callers must hold mutex_.
bool SoundMixer::AnyPlaying() const {
  return std::any_of(voices_.begin(), voices_.end(), [](const SoundVoice* v) { return v->playing; });
}

bool SoundMixer::Busy() {
  std::lock_guard lock(mutex_);
  return AnyPlaying();
}

bool SoundMixer::Render(int16_t* out, int32_t frames) {
  std::lock_guard lock(mutex_);
  // acc_ holds interleaved stereo, so the output is mixed in chunks of at most half its size in
  // frames.
  const int32_t chunk = static_cast<int32_t>(acc_.size() / 2);
  while (frames > 0) {
    int32_t n = std::min(frames, chunk);
    std::fill_n(acc_.begin(), 2 * n, 0);
    for (SoundVoice* v : voices_)
      if (v->playing) MixVoice(*v, acc_.data(), n);
    for (int32_t i = 0; i < 2 * n; ++i)
      out[i] = static_cast<int16_t>(std::clamp(acc_[i], -32768, 32767));
    out += 2 * n;
    frames -= n;
  }
  // Tells the caller whether anything still plays after this block.
  return AnyPlaying();
}

void SoundMixer::MixVoice(SoundVoice& v, int32_t* acc, int32_t frames) {
  const uint64_t end = static_cast<uint64_t>(v.frames) << 32;
  const int16_t* s = v.samples.data();
  const int32_t ch = v.channels;
  for (int32_t i = 0; i < frames; ++i) {
    if (v.cursor >= end) {
      if (!v.loop) {
        // A one-shot that ran out stops, rewound, so playing it again starts over.
        v.playing = false;
        v.cursor = 0;
        return;
      }
      // Keeps the fraction, so a loop wraps without a jump in pitch.
      v.cursor %= end;
    }
    int32_t at = static_cast<int32_t>(v.cursor >> 32);
    int32_t frac = static_cast<int32_t>((v.cursor >> 16) & 0xFFFF);
    // The last frame interpolates toward the first when looping, and toward itself otherwise.
    int32_t next = at + 1 < v.frames ? at + 1 : (v.loop ? 0 : at);
    // Left takes the first channel and right the last, so a mono frame feeds both sides.
    int32_t l = s[at * ch], r = s[at * ch + ch - 1];
    if (frac) {
      l += static_cast<int32_t>((static_cast<int64_t>(s[next * ch] - l) * frac) >> 16);
      r += static_cast<int32_t>((static_cast<int64_t>(s[next * ch + ch - 1] - r) * frac) >> 16);
    }
    acc[2 * i] += static_cast<int32_t>((static_cast<int64_t>(l) * v.left_gain) >> 16);
    acc[2 * i + 1] += static_cast<int32_t>((static_cast<int64_t>(r) * v.right_gain) >> 16);
    v.cursor += v.step;
    ++v.played;
  }
}
