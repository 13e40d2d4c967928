// Movie play/stop cycles with the sound on SDL's dummy audio device: the
// decoding worker, the device thread and the main thread together (the
// ThreadSanitizer build runs this).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "platform/ffmpeg/ffmpeg_movie.h"
#include "platform/sdl2/sdl_sound_output.h"
#include "platform/sound.h"
#include "tests/platform/movie_clips.h"
#include "tests/support/units.h"

namespace {

TEST(SdlMovie, PlayStopCyclesOnTheDummyDevice) {
  ASSERT_TRUE(test::make_clip("clip.avi", true, true, 1.0));
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlSoundOutput output;
  set_sound_output(&output);
  test::start_units({kSoundDeviceUnit});
  XSound device;
  device.Init(1);
  int threads = test::thread_count();
  for (int round = 0; round < 6; ++round) {
    auto movie = open_ffmpeg_movie("clip.avi", 640, 360);
    for (int i = 0; i < round * 20; ++i) {
      movie->DueFrame();
      movie->IsPlaying();
      usleep(1000);
    }
    movie->Stop();
    EXPECT_EQ(test::thread_count(), threads);
  }
  // One to the end.
  auto movie = open_ffmpeg_movie("clip.avi", 640, 360);
  int frames = 0;
  for (int i = 0; i < 10000 && movie->IsPlaying(); ++i) {
    frames += movie->DueFrame() != nullptr;
    usleep(1000);
  }
  EXPECT_FALSE(movie->IsPlaying());
  EXPECT_GE(frames, 5);
  movie.reset();
  device.Term();
  test::end_units();
  set_sound_output(nullptr);
}

}  // namespace
