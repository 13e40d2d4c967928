// The sound device over the in-memory mixer, a settable clock, the real shell
// (its script host, interaction and "Config" table), sound files placed
// as loose resources, and cached Ogg fixtures. Ports are ticked by hand: the
// sound thread is kept off.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "audio/audio_module.h"
#include "audio/sound_channels.h"
#include "audio/sound_port.h"
#include "platform/sound.h"
#include "platform/testing/test_sound_output.h"
#include "tests/support/fake_clock.h"

namespace audiotest {

// A tone of the given length (samples per channel), encoded once per process.
const std::string& tone(int64_t samples, int channels = 2, int rate = 44100,
                        const std::vector<std::string>& comments = {});
// The reference decode of those bytes.
const std::string& tone_pcm(const std::string& ogg);
// Bytes that are no Ogg Vorbis file.
std::string garbage();

class AudioTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Writes loose resource files; replaces earlier placements.
  void place(const std::string& folder, const std::string& name, const std::string& bytes);
  // Renders frames of stereo output (what the device would play).
  static std::vector<int16_t> render(int32_t frames);
  static bool silent(const std::vector<int16_t>& samples);
  // Opens a placed file into a sound.
  static void open(Sound& sound, const char* folder, const char* name);

  test::FakeClock clock{1000};
  TestSoundOutput output;
  XSound device;
};

}  // namespace audiotest
