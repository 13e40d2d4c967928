// Sound ports, the live-port set and the sound thread (see sound_port.h).
// The "sound unit" of the start-up table, of the three sound units the one
// that owns the sound thread (the others: the device's, the channels').
#include "audio/sound_port.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "audio/sound_section.h"
#include "foundation/module.h"
#include "foundation/thread.h"

namespace {

class SoundThread : public Thread {
public:
  ~SoundThread() override { Stop(); }

protected:
  void Run() override {
    while (Wait(250)) {
      Section::Lock lock(sound_section);
      update_ports();
    }
  }
};

// The unit's state, made by its init and gone at its exit: the live ports
// and the thread, which the first play starts.
struct SoundUnit {
  std::set<SoundPort::Port*> live;
  SoundThread thread;
  bool thread_enabled = true;
};

std::optional<SoundUnit> unit;

SoundThread& the_sound_thread() { return unit_state(unit, __func__).thread; }

}  // namespace

// ---- SoundPort::Port

SoundPort::Port::Port(Sound& source) : sound(source) {
  for (Fader* f : {&category, &volume, &pan, &dim}) f->Set(0, 0);
  Section::Lock lock(sound_section);
  // A port made outside the unit is not ticked: no thread runs then.
  if (unit) unit->live.insert(this);
}

SoundPort::Port::~Port() {
  Section::Lock lock(sound_section);
  if (unit) unit->live.erase(this);
}

void SoundPort::Port::Play(bool loop) {
  sound.Prepare();
  int32_t size = sound.Size();
  if (size != 0) buffer.Create(sound.Channels(), sound.Rate(), size);
  if (size > 0) {
    XSoundBuf::Lock lock(buffer, 0, static_cast<uint32_t>(size));
    Fill(lock, false);
  }
  dim.Set(100, 0);
  ApplyVolume();
  ApplyPan();
  buffer.Play(loop);
}

void SoundPort::Port::Update() {
  if (category.Active() || volume.Active() || dim.Active()) ApplyVolume();
  if (pan.Active()) ApplyPan();
}

bool SoundPort::Port::IsPlaying() { return buffer.IsPlaying(); }

void SoundPort::Port::ApplyVolume() {
  // Values are not clamped on the way in, so the product may leave 32 bits;
  // anything past full is full and anything below 1 is silence.
  int64_t value = static_cast<int64_t>(category.Value()) * volume.Value() * dim.Value();
  buffer.SetVolume(static_cast<int>(std::clamp<int64_t>(value, 0, 1000000)), 1000000);
}

void SoundPort::Port::ApplyPan() { buffer.SetPan(pan.Value(), 100); }

bool SoundPort::Port::Fill(XSoundBuf::Lock& lock, bool loop) {
  bool more = true;
  if (lock.first_size) more = sound.Read(lock.first, static_cast<int32_t>(lock.first_size), loop);
  if (lock.second_size)
    more = sound.Read(lock.second, static_cast<int32_t>(lock.second_size), loop) && more;
  return more;
}

// ---- StreamPort

void StreamPort::Play(bool loop_flag) {
  loop = loop_flag;
  half = -1;
}

void StreamPort::Update() {
  if (half < 0) Start();
  Port::Update();
  // The mixer reports a cursor that has just reached the end of the ring as
  // the ring's size; that is the start of half 0.
  int32_t now = static_cast<int32_t>((buffer.GetPosition() % kRingBytes) >> kHalfShift);
  if (now != half) Refill(now);
}

bool StreamPort::IsPlaying() {
  // Before the first tick there is no buffer yet; without a device there
  // will be none.
  if (half < 0) return XSound::IsOpen();
  return Port::IsPlaying();
}

void StreamPort::Start() {
  try {
    sound.Prepare();
    buffer.Create(sound.Channels(), sound.Rate(), kRingBytes);
    dim.Set(100, 0);
    ApplyVolume();
    ApplyPan();
    {
      XSoundBuf::Lock lock(buffer, 0, kRingBytes);
      Fill(lock, loop);
    }
    buffer.Play(true);
  } catch (const std::exception&) {
    // Logged when raised. Letting it leave the tick would end the thread and
    // freeze every other port's fades; this port is simply done.
    buffer.Release();
    ended = true;
  }
  half = 0;
}

void StreamPort::Refill(int32_t now) {
  try {
    XSoundBuf::Lock lock(buffer, static_cast<uint32_t>(half) << kHalfShift, kRingBytes / 2);
    half = now;
    if (ended) {
      buffer.Stop();
    } else if (!Fill(lock, loop)) {
      ended = true;
    }
  } catch (const std::exception&) {
    // Logged when raised; the half keeps its old contents and the next
    // change of half tries again.
  }
}

// ---- SoundPort

SoundPort::~SoundPort() { Stop(); }

void SoundPort::Play(Sound& source, bool loop) {
  SoundThread& thread = the_sound_thread();
  Section::Lock lock(sound_section);
  Stop();
  source.Prepare();
  if (static_cast<uint32_t>(source.Size()) >= kStreamThreshold)
    port = smart_ptr<Port>(new StreamPort(source));
  else
    port = smart_ptr<Port>(new Port(source));
  port->pan.Set(pan, 0);
  port->category.Set(category, 0);
  port->volume.Set(volume, 0);
  port->Play(loop);
  if (unit->thread_enabled && !thread.IsRunning()) thread.Start();
}

void SoundPort::Stop() {
  Section::Lock lock(sound_section);
  port.reset();
}

bool SoundPort::IsPlaying() {
  Section::Lock lock(sound_section);
  return port && port->IsPlaying();
}

void SoundPort::SetCategoryVolume(int32_t value, int32_t ms) {
  Section::Lock lock(sound_section);
  if (port) port->category.Set(value, ms);
  category = value;
}

void SoundPort::SetVolume(int32_t value, int32_t ms) {
  Section::Lock lock(sound_section);
  if (port) port->volume.Set(value, ms);
  volume = value;
}

void SoundPort::SetPan(int32_t value, int32_t ms) {
  Section::Lock lock(sound_section);
  if (port) port->pan.Set(value, ms);
  pan = value;
}

void SoundPort::Dim(bool on) {
  Section::Lock lock(sound_section);
  if (!port) return;
  if (on)
    port->dim.Set(50, 0);
  else
    port->dim.Set(100, 1000);
}

// ---- the unit

void update_ports() {
  Section::Lock lock(sound_section);
  if (!unit) return;  // nothing is live outside the unit
  for (SoundPort::Port* port : unit->live) port->Update();
}

const std::set<SoundPort::Port*>& live_ports() { return unit_state(unit, "live_ports").live; }

void set_sound_thread_enabled(bool enabled) {
  if (unit) unit->thread_enabled = enabled;
}

bool sound_thread_running() { return unit && unit->thread.IsRunning(); }

void sound_module_init() {
  Section::Lock lock(sound_section);
  unit.emplace();
  // The device empties its buffers under this lock, never during a tick.
  set_sound_lock(&sound_section);
}

void sound_shutdown() {
  // Ports leave the live set under the lock as they go, so once the thread
  // has stopped no tick can reach a port or buffer that is destroyed later.
  if (!unit) return;
  unit->thread_enabled = false;
  unit->thread.Stop();
}

void sound_module_exit() {
  if (unit) unit->thread.Stop();
  Section::Lock lock(sound_section);
  unit.reset();
  set_sound_lock(nullptr);
}
