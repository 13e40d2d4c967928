// The SDL audio device with SDL's dummy driver: it opens, pulls from the
// mixer on its own thread while buffers play, and closes cleanly.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>


#include "foundation/section.h"
#include "foundation/timer.h"
#include "platform/sdl2/sdl_sound_output.h"
#include "platform/sound.h"
#include "platform/sound_mixer.h"

namespace {

TEST(SdlSound, DummyDeviceOpensPlaysAndCloses) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Section section;  // stands for the audio subsystem's lock
  SdlSoundOutput output;
  set_sound_output(&output);
  set_sound_lock(&section);
  for (int round = 0; round < 3; ++round) {
    xsound_static_init();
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
    xsound_static_exit();
  }
  set_sound_lock(nullptr);
  set_sound_output(nullptr);
}

}  // namespace
