// The sound device and its buffers. XSound opens the device with the main
// window; each XSoundBuf is one buffer of 16-bit PCM with volume and pan in
// hundredths of a decibel, played by the software mixer. The audio subsystem
// calls the buffer operations under its own sound lock; nothing here locks
// it except XSound::Term, which must not overlap a sound-thread tick.
#pragma once
#include <cstdint>

#include "foundation/module.h"
#include "foundation/protect.h"
#include "platform/message.h"

class Section;
class SoundMixer;
class SoundOutput;
struct SoundVoice;

struct WaveFormat {
  uint16_t format_tag = 1;  // PCM
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t avg_bytes = 0;
  uint16_t block_align = 0;
  uint16_t bits = 16;
};
void make_wave_format(WaveFormat& format, int channels, int rate);

// The attenuation of volume out of max, and the pan of pan out of range, in
// hundredths of a decibel.
int32_t sound_volume_level(int volume, int max);
int32_t sound_pan_level(int pan, int range);

// The output back end the device opens (chosen at start-up; none: silent).
void set_sound_output(SoundOutput* output);
// The audio subsystem's lock, which XSound::Term holds while it empties the
// buffers.
void set_sound_lock(Section* section);
// The one mixer every buffer plays through.
SoundMixer& sound_mixer();

// Process-wide buffer set and device: start-up and tear-down.
void sound_device_module_init();
void sound_device_module_exit();
inline constexpr Module kSoundDeviceUnit{"sound-device buffers", sound_device_module_init, sound_device_module_exit, 3};

class XSound : copy_protect____::protect {
public:
  XSound() = default;
  virtual ~XSound() = default;
  // Opens the device; raises the "XSound::Init" error when there is none.
  void Init(WindowHandle window);
  // Empties every buffer and closes the device; never throws.
  void Term();
  static bool IsOpen();
};

class XSoundBuf : copy_protect____::protect {
public:
  // Write access to a byte range; the second region is non-empty only when
  // the range wraps past the end.
  class Lock : copy_protect____::protect {
  public:
    Lock(XSoundBuf& buffer, uint32_t offset, uint32_t bytes);
    ~Lock();

    void* first = nullptr;
    void* second = nullptr;
    uint32_t first_size = 0;
    uint32_t second_size = 0;

  private:
    SoundVoice* voice_ = nullptr;
  };

  XSoundBuf();
  virtual ~XSoundBuf();

  void Create(int channels, int rate, int bytes);
  void Release();
  void Play(bool loop);
  int32_t RePlay();
  void Stop();
  bool IsPlaying() const;
  uint32_t GetPosition() const;
  // Output frames (at 44.1 kHz) played since Create; 0 when empty.
  uint64_t GetPlayedFrames() const;
  void SetPan(int pan, int range);
  void SetVolume(int volume, int max);
  bool IsEmpty() const { return voice_ == nullptr; }

private:
  SoundVoice* voice_ = nullptr;
  bool loop_ = false;
};
