// The sound device and buffers (see sound.h): the "sound-device buffers"
// unit, the platform's side of the three sound units.
#include "platform/sound.h"

#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "foundation/error.h"
#include "foundation/section.h"
#include "foundation/module.h"
#include "platform/installed.h"
#include "platform/sound_mixer.h"
#include "platform/sound_output.h"

namespace {

constexpr uint32_t kInvalidParam = 0x80070057;  // the device's "invalid parameter"
constexpr uint32_t kNoDriver = 0x88780078;      // the device's "no driver"

// Everything the unit owns: made by its init, gone at its exit.
struct DeviceState {
  SoundMixer mixer;
  bool open = false;
  // Every buffer that took a voice from this mixer and is still alive; the
  // exit empties them before the mixer goes.
  std::set<XSoundBuf*> live;
  WindowHandle window = 0;
};

std::optional<DeviceState> sound_state;

DeviceState& state(const char* accessor) {
  return unit_state(sound_state, accessor);
}

SoundOutput* output() { return installed().sound_output; }

}  // namespace

void make_wave_format(WaveFormat& f, int channels, int rate) {
  f = WaveFormat{};
  f.channels = static_cast<uint16_t>(channels);
  f.rate = static_cast<uint16_t>(rate);
  f.block_align = static_cast<uint16_t>(f.channels * 2);
  f.avg_bytes = f.rate * f.block_align;
}

int32_t sound_volume_level(int volume, int max) {
  if (volume < 1) return -10000;
  if (volume >= max) return 0;
  return static_cast<int32_t>(2000.0 * std::log10(static_cast<double>(volume) / max));
}

int32_t sound_pan_level(int pan, int range) {
  if (pan >= 0) {
    if (pan >= range) return 10000;
    return static_cast<int32_t>(-2000.0 * std::log10(static_cast<double>(range - pan) / range));
  }
  if (pan <= -range) return -10000;
  return static_cast<int32_t>(2000.0 * std::log10(static_cast<double>(range + pan) / range));
}

void set_sound_output(SoundOutput* output) { installed().sound_output = output; }
void set_sound_lock(Section* section) { installed().sound_lock = section; }
SoundMixer& sound_mixer() { return state("sound_mixer").mixer; }

void sound_device_module_init() { sound_state.emplace(); }

void sound_device_module_exit() {
  if (!sound_state) return;
  DeviceState& s = *sound_state;
  if (s.open && output()) output()->Close();
  // Buffers that outlive the unit hold no voice of the mixer that goes now.
  for (XSoundBuf* buffer : s.live) buffer->Release();
  sound_state.reset();
}

// ---- XSound

void XSound::Init(WindowHandle window) {
  DeviceState& s = state("XSound::Init");
  if (s.open) return;
  std::string error = "no audio output";
  if (!output() || !output()->Open(s.mixer, error))
    windows_error_text_at("XSound::Init", 149, kNoDriver, error.c_str());
  s.open = true;
  s.window = window;
}

void XSound::Term() {
  DeviceState& s = state("XSound::Term");
  std::optional<Section::Lock> hold;
  if (Section* lock = installed().sound_lock) hold.emplace(*lock);
  for (XSoundBuf* buffer : s.live) buffer->Release();
  if (s.open && output()) output()->Close();
  s.open = false;
}

bool XSound::IsOpen() { return sound_state && sound_state->open; }

// ---- XSoundBuf

XSoundBuf::XSoundBuf() = default;

XSoundBuf::~XSoundBuf() {
  if (sound_state) sound_state->live.erase(this);
  Release();
}

void XSoundBuf::Create(int channels, int rate, int bytes) {
  if (!XSound::IsOpen()) return;
  WaveFormat format;
  make_wave_format(format, channels, rate);
  // The device's own limits: mono or stereo, 100 Hz and up, 4 bytes to 256 MiB.
  if ((format.channels != 1 && format.channels != 2) || format.rate < 100 || bytes < 4 ||
      bytes > 0x0FFFFFFF)
    windows_error_at("XSoundBuf::Create", 56, kInvalidParam);
  Release();
  voice_ = sound_mixer().Add(format.channels, static_cast<int32_t>(format.rate), bytes);
  // Whenever it was made (before the unit, or before a close and reopen),
  // a buffer with a voice is the unit's to empty.
  sound_state->live.insert(this);
}

void XSoundBuf::Release() {
  if (!voice_) return;
  // The unit's exit took every voice with its mixer.
  if (sound_state) sound_mixer().Remove(voice_);
  voice_ = nullptr;
}

void XSoundBuf::Play(bool loop) {
  loop_ = loop;
  RePlay();
}

int32_t XSoundBuf::RePlay() {
  if (!voice_) return 0;
  sound_mixer().Play(voice_, loop_);
  if (XSound::IsOpen() && output()) output()->Resume();
  return 0;
}

void XSoundBuf::Stop() {
  // A playing loop pauses where it is, so RePlay continues it; anything else
  // is done with and freed.
  if (!(IsPlaying() && loop_)) Release();
  if (voice_) sound_mixer().Pause(voice_);
}

bool XSoundBuf::IsPlaying() const { return voice_ && sound_mixer().IsPlaying(voice_); }

uint32_t XSoundBuf::GetPosition() const { return voice_ ? sound_mixer().Position(voice_) : 0; }

uint64_t XSoundBuf::GetPlayedFrames() const { return voice_ ? sound_mixer().Played(voice_) : 0; }

void XSoundBuf::SetPan(int pan, int range) {
  if (voice_) sound_mixer().SetLevels(voice_, voice_->volume, sound_pan_level(pan, range));
}

void XSoundBuf::SetVolume(int volume, int max) {
  if (voice_) sound_mixer().SetLevels(voice_, sound_volume_level(volume, max), voice_->pan);
}

// ---- XSoundBuf::Lock

XSoundBuf::Lock::Lock(XSoundBuf& buffer, uint32_t offset, uint32_t bytes) {
  SoundVoice* voice = buffer.voice_;
  if (!voice) return;
  uint32_t size = static_cast<uint32_t>(voice->bytes);
  if (offset >= size || bytes == 0 || bytes > size)
    windows_error_at("XSoundBuf::Lock::Lock", 131, kInvalidParam);
  auto* base = reinterpret_cast<uint8_t*>(voice->samples.data());
  voice_ = voice;
  first = base + offset;
  first_size = std::min(bytes, size - offset);
  second_size = bytes - first_size;
  second = second_size ? base : nullptr;
}

XSoundBuf::Lock::~Lock() {
  if (voice_) sound_mixer().Publish();
}
