// The sound record of a save: writing it, and reading it into a restart.
#include "audio/sound_record.h"

#include <array>
#include <cstdint>
#include <string>

#include "audio/sound_channels.h"
#include "audio/sound_resource.h"
#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/stream.h"

namespace {

// A short read raises the load error, so a cut record never yields a half-filled channel. A count
// of zero reads nothing.
void read_exactly(stream_in& in, void* data, int32_t bytes) {
  if (bytes > 0 && in.read(data, bytes) != bytes) runtime_error_at("load_sound", 40);
}

int32_t read_int32(stream_in& in) {
  uint8_t bytes[4];
  read_exactly(in, bytes, 4);
  return static_cast<int32_t>(load_le32(bytes));
}

void write_int32(stream_out& out, int32_t value) {
  uint8_t bytes[4];
  store_le32(bytes, static_cast<uint32_t>(value));
  out.write(bytes, 4);
}

void restart(int32_t n) {
  SoundState& s = sound_states()[n];
  if (s.name.empty()) return;
  // A channel is restarted only when it recorded a looping sound, and it always plays looped.
  if (load_sound_resource(s, sound_channel_table[n].folder, s.name.c_str())) play_channel(s, true);
}

}  // namespace

void save_sound(stream_out& out) {
  // Each story channel is written as its name, then volume and pan as 4-byte little-endian ints.
  for (int32_t n = 0; n < kStoryChannels; ++n) {
    const SoundState& s = sound_states()[n];
    write_string(out, s.name);
    write_int32(out, s.volume);
    write_int32(out, s.pan);
  }
}

std::function<void()> read_sound(stream_in& in) {
  struct Channel {
    std::string name;
    int32_t volume = 0, pan = 0;
  };
  std::array<Channel, kStoryChannels> channels;
  for (Channel& c : channels) {
    uint8_t length = 0;
    // The name's length is one byte, so a name read back holds at most 255 bytes.
    read_exactly(in, &length, 1);
    c.name.assign(length, '\0');
    read_exactly(in, c.name.data(), length);
    c.volume = read_int32(in);
    c.pan = read_int32(in);
  }
  // The whole record is read before the returned restart is built. A damaged record raises before
  // any sound is stopped.
  return [channels] {
    stop_all_sound();
    for (int32_t n = 0; n < kStoryChannels; ++n) {
      SoundState& s = sound_states()[n];
      s.name = channels[size_t(n)].name;
      s.volume = channels[size_t(n)].volume;
      s.pan = channels[size_t(n)].pan;
      s.SetVolume(s.volume, 0);
      s.SetPan(s.pan, 0);
    }
    // Only music and ambient sound restart; effects and voice get back only their levels.
    restart(kMusic);
    restart(kAmbient);
  };
}
