// The SDL audio device with SDL's dummy and disk drivers: it opens, pulls
// from the mixer on its own thread while buffers play, rests while nothing
// plays, and closes cleanly.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/section.h"
#include "foundation/timer.h"
#include "platform/sdl2/sdl_sound_output.h"
#include "platform/sound.h"
#include "platform/sound_mixer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/units.h"

namespace {

// Waits up to ten seconds for a condition the device thread brings about.
template <typename Test>
bool eventually(Test test) {
  Timer waited;
  while (!test()) {
    if (waited.Get() > 10000) return false;
    usleep(2000);
  }
  return true;
}

TEST(SdlSound, DummyDeviceOpensPlaysAndCloses) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Section section;  // stands for the audio subsystem's lock
  SdlSoundOutput output;
  set_sound_output(&output);
  set_sound_lock(&section);
  for (int round = 0; round < 3; ++round) {
    test::Units units({kSoundDeviceUnit});
    XSound device;
    device.Init(1);
    ASSERT_TRUE(XSound::IsOpen());
    XSoundBuf buffer;
    {
      Section::Lock hold(section);
      buffer.Create(2, 44100, 4 * 4410);  // a tenth of a second
      XSoundBuf::Lock lock(buffer, 0, 4 * 4410);
      for (uint32_t i = 0; i < lock.first_size; ++i) static_cast<uint8_t*>(lock.first)[i] = 1;
      buffer.Play(false);
    }
    // The device thread plays it to its end; give it up to ten seconds.
    Timer waited;
    while (true) {
      Section::Lock hold(section);
      if (!buffer.IsPlaying() || waited.Get() > 10000) break;
      buffer.SetVolume(static_cast<int>(waited.Get() % 100), 100);
      usleep(5000);
    }
    EXPECT_FALSE(buffer.IsPlaying());
    device.Term();
  }
  set_sound_lock(nullptr);
  set_sound_output(nullptr);
}

// The disk driver writes exactly what the device was given: each sound
// whole from its first sample, and nothing at all while the device rests.
TEST(SdlSound, TheDeviceRestsWhileNothingPlaysAndTheNextSoundStartsWhole) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "out.raw", 1);
  Section section;
  SdlSoundOutput output;
  set_sound_output(&output);
  set_sound_lock(&section);
  test::start_units({kSoundDeviceUnit});
  XSound device;
  device.Init(1);
  ASSERT_TRUE(XSound::IsOpen());
  constexpr int kFrames = 3000;  // not a whole number of device buffers
  auto tone = [](int which, int i) { return static_cast<int16_t>(which * 10000 + 1 + i % 700); };
  XSoundBuf sounds[2];
  for (int which = 0; which < 2; ++which) {
    {
      Section::Lock hold(section);
      sounds[which].Create(1, 44100, 2 * kFrames);
      XSoundBuf::Lock lock(sounds[which], 0, 2 * kFrames);
      for (int i = 0; i < kFrames; ++i) static_cast<int16_t*>(lock.first)[i] = tone(which + 1, i);
      sounds[which].Play(false);
    }
    ASSERT_TRUE(eventually([&] {
      Section::Lock hold(section);
      return !sounds[which].IsPlaying() && output.Resting();
    }));
    // At rest the device thread writes nothing more.
    const size_t rested = test::read_file("out.raw").size();
    usleep(300000);
    EXPECT_EQ(test::read_file("out.raw").size(), rested);
  }
  device.Term();
  test::end_units();
  set_sound_lock(nullptr);
  set_sound_output(nullptr);

  const std::string bytes = test::read_file("out.raw");
  std::vector<int16_t> left(bytes.size() / 4);
  for (size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], bytes.data() + 4 * i, 2);
  size_t at = 0;
  for (int which = 1; which <= 2; ++which) {
    const size_t silent = at;
    while (at < left.size() && left[at] == 0) ++at;
    // Between the sounds only the rest of the pull that ended the first.
    if (which == 2) {
      EXPECT_LT(at - silent, static_cast<size_t>(SdlSoundOutput::kPeriodFrames)) << "silence written while nothing played";
    }
    ASSERT_LE(at + kFrames, left.size()) << "sound " << which << " is cut short";
    for (int i = 0; i < kFrames; ++i) ASSERT_EQ(left[at + i], tone(which, i)) << "sound " << which << " frame " << i;
    at += kFrames;
  }
  while (at < left.size()) ASSERT_EQ(left[at++], 0);
}

}  // namespace
