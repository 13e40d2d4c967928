// Sound ports: a playing copy of a Sound in one device buffer with its four
// faders. Short sounds are decoded whole into a static buffer; long ones
// stream through a 512 KiB ring that the sound thread refills every 250 ms.
// Everything here is guarded by sound_section.
#pragma once
#include <cstdint>
#include <set>

#include "audio/fader.h"
#include "audio/sound.h"
#include "foundation/module.h"
#include "foundation/smart_ptr.h"
#include "platform/sound.h"

// PCM bytes from which a sound streams instead of being decoded whole.
constexpr uint32_t kStreamThreshold = 0x200000;
// The streaming ring and its halves.
constexpr int32_t kRingBytes = 0x80000;
constexpr int32_t kHalfShift = 18;

// The handle a sound channel keeps: its current port and the category,
// volume and pan the next play starts from.
class SoundPort {
public:
  class Port {
  public:
    explicit Port(Sound& sound);
    virtual ~Port();
    // Static play: decodes the whole sound and starts the buffer.
    virtual void Play(bool loop);
    // On the sound thread: applies pending and running fades.
    virtual void Update();
    virtual bool IsPlaying();

    Sound sound;
    XSoundBuf buffer;
    Fader category;
    Fader volume;
    Fader pan;
    Fader dim;

  protected:
    void ApplyVolume();
    void ApplyPan();
    // Decodes into both regions of a lock; false when either found nothing.
    bool Fill(XSoundBuf::Lock& lock, bool loop);
  };

  SoundPort() = default;
  SoundPort(const SoundPort&) = delete;
  SoundPort& operator=(const SoundPort&) = delete;
  virtual ~SoundPort();

  // Replaces the port by one for this sound and starts it, and the sound
  // thread with it; a decoder or device error passes on. Outside the sound
  // unit it raises the unit's logic error ("sound_thread").
  void Play(Sound& sound, bool loop);
  void Stop();
  bool IsPlaying();
  // Each stores its value for the next play, and fades a port that exists.
  void SetCategoryVolume(int32_t value, int32_t ms);
  void SetVolume(int32_t value, int32_t ms);
  void SetPan(int32_t value, int32_t ms);
  // Halves the port's volume at once, or brings it back over a second.
  void Dim(bool on);

  smart_ptr<Port> port;
  int32_t category = 100;
  int32_t volume = 100;
  int32_t pan = 0;
};

class StreamPort : public SoundPort::Port {
public:
  using Port::Port;
  // Only records the flag: the first tick fills and starts the ring.
  void Play(bool loop) override;
  void Update() override;
  // Playing from the play on: a game that asks right after starting its
  // music must not be told it is silent until the tick, up to 250 ms later.
  bool IsPlaying() override;

  bool loop = false;
  bool ended = false;
  int32_t half = 0;  // -1 until the first tick

private:
  void Start();
  void Refill(int32_t now);
};

// Every port made while the unit runs, in address order; owns none.
const std::set<SoundPort::Port*>& live_ports();

// One tick: every live port's Update, under the sound lock.
void update_ports();
// Whether a play starts the sound thread (tests tick by hand); each init of
// the unit turns it on, and outside the unit it does nothing.
void set_sound_thread_enabled(bool enabled);
bool sound_thread_running();

// Makes the sound thread, which the first play starts.
void sound_module_init();
// Ends the sound thread before any port or device buffer goes away.
void sound_module_exit();
inline constexpr Module kSoundUnit{"sound unit", sound_module_init, sound_module_exit, 2};
// Called when the main loop ends: the thread stops and no play restarts it.
void sound_shutdown();
