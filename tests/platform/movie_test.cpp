// Movies over FFmpeg in the main window, with the test window system and a
// sound output the test renders itself: the sound is the clock, so pictures
// fall due exactly as the test plays the mixer. Clips come from the ffmpeg
// tool.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "foundation/timer.h"
#include "platform/ffmpeg/ffmpeg_movie.h"
#include "platform/main_window.h"
#include "platform/sound_mixer.h"
#include "platform/testing/test_sound_output.h"
#include "platform/testing/test_window_system.h"
#include "tests/platform/movie_clips.h"
#include "tests/platform/platform_session.h"
#include "tests/support/temp_dir.h"

namespace {

class Game : public XWindow {
public:
  intptr_t OnMessage(WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) override {
    return default_window_proc(w, m, wp, lp);
  }
};

uint32_t fake_now = 0;
uint32_t fake_tick() { return fake_now; }

class Movies : public testing::Test {
protected:
  void SetUp() override {
    session.Open(system, &output, open_ffmpeg_movie);
    test::PlatformSession::Create(window, XWindow::kWindowedStyle, 0, 0);
    ASSERT_NE(window.handle, 0u);
  }
  void TearDown() override {
    session.Close(window);
    set_tick_source(nullptr);
  }
  // Plays `frames` of mixer output, giving the worker time to keep ahead;
  // returns the peak level heard.
  int play_sound(int frames) {
    int peak = 0;
    std::vector<int16_t> out(2 * 1024);
    for (int done = 0; done < frames; done += 1024) {
      usleep(10000);
      sound_mixer().Render(out.data(), std::min(1024, frames - done));
      for (int16_t s : out) peak = std::max(peak, std::abs(static_cast<int>(s)));
      window.video.Service();
    }
    return peak;
  }
  // Renders until the movie's sound has started (the worker needs a moment
  // to decode its first pictures and sound); the peak heard.
  int wait_for_sound() {
    int peak = 0;
    for (int i = 0; i < 1000 && peak == 0; ++i) peak = play_sound(256);
    return peak;
  }
  const TestWindowSystem::NativeWindow& native() { return system.windows.at(window.handle); }

  test::PlatformSession session;
  TestWindowSystem system;
  TestSoundOutput output;
  Game window;
};

TEST_F(Movies, PicturesFollowTheSoundAndTheMovieEndsByItself) {
  ASSERT_TRUE(test::make_clip("clip.avi", true, true, 1.0));
  ASSERT_TRUE(window.PlayVideo("clip.avi"));
  EXPECT_TRUE(window.IsVideoPlaying());
  EXPECT_EQ(native().presented, 0);  // no sound played yet: nothing due

  EXPECT_GT(wait_for_sound(), 1000);  // the tone reached the mixer
  play_sound(44100 / 2);
  // Never ahead of the sound: at most half a second of 25 pictures a second
  // (a loaded machine's worker may come late and skip some).
  int half = native().presented;
  EXPECT_GE(half, 1);
  EXPECT_LE(half, 14);
  EXPECT_EQ(native().frame_width, 1280);  // scaled to the client area
  EXPECT_EQ(native().target, (Rect{0, 0, 1280, 720}));
  std::vector<uint8_t> earlier = native().frame;

  for (int i = 0; i < 200 && window.IsVideoPlaying(); ++i) play_sound(2048);
  EXPECT_FALSE(window.IsVideoPlaying());
  EXPECT_GT(native().presented, half);
  EXPECT_NE(native().frame, earlier);  // the picture changed
  window.StopVideo();
}

// A device that pulls a long period at a time moves the sound clock in
// steps longer than a picture lasts; the pictures due between two pulls
// still show, each in turn, and none ahead of the sound.
TEST_F(Movies, PicturesDueBetweenTwoLongPullsEachShow) {
  ASSERT_TRUE(test::make_clip("clip.avi", true, true, 1.0));
  set_tick_source(fake_tick);
  ASSERT_TRUE(window.PlayVideo("clip.avi"));
  ASSERT_GT(wait_for_sound(), 0);
  usleep(300000);  // the worker decodes ahead
  const int before = native().presented;
  std::vector<int16_t> out(2 * 4096);
  for (int pull = 0; pull < 5; ++pull) {
    sound_mixer().Render(out.data(), 4096);  // 93 ms of sound, about 2.3 pictures
    for (int step = 0; step < 9; ++step) {
      fake_now += 10;
      usleep(3000);  // real time for the worker on a busy machine; the clock is the fake one
      window.video.Service();
    }
  }
  // A clock that only follows the pulls shows one picture a pull.
  EXPECT_GE(native().presented - before, 9);
  EXPECT_LE(native().presented - before, 12);
  window.StopVideo();
}

TEST_F(Movies, StopLeavesNoThreadAndDestroyStopsToo) {
  ASSERT_TRUE(test::make_clip("clip.avi", true, true, 1.0));
  int before = test::thread_count();
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(window.PlayVideo("clip.avi"));
    play_sound(4096 * round);
    window.StopVideo();
    EXPECT_FALSE(window.IsVideoPlaying());
    EXPECT_EQ(test::thread_count(), before);
  }
  ASSERT_TRUE(window.PlayVideo("clip.avi"));
  destroy_window(window.handle);
  EXPECT_EQ(test::thread_count(), before);
  EXPECT_EQ(sound_mixer().VoiceCount(), 0u);
}

TEST_F(Movies, SoundOnlyFilesPlayTheirSoundAndWarn) {
  ASSERT_TRUE(test::make_clip("tone.wav", false, true, 0.5));
  ASSERT_TRUE(window.PlayVideo("tone.wav"));
  EXPECT_NE(test::read_file("ERROR.txt").find("\"tone.wav\" の再生に失敗"), std::string::npos);
  EXPECT_GT(wait_for_sound(), 1000);
  for (int i = 0; i < 100 && window.IsVideoPlaying(); ++i) play_sound(2048);
  EXPECT_FALSE(window.IsVideoPlaying());
  EXPECT_EQ(native().presented, 0);
}

TEST_F(Movies, WithoutSoundTheWallClockRuns) {
  ASSERT_TRUE(test::make_clip("mute.avi", true, false, 0.4));
  set_tick_source(fake_tick);
  fake_now = 1000;
  ASSERT_TRUE(window.PlayVideo("mute.avi"));
  int shown = 0;
  // The clock moves 10 ms per 10 polls: slow enough for a loaded machine's
  // worker to keep up, and the test still ends when the movie does.
  for (int step = 0; step < 20000 && window.IsVideoPlaying(); ++step) {
    usleep(1000);
    if (step % 10 == 0) fake_now += 10;
    window.video.Service();
    shown = native().presented;
  }
  EXPECT_FALSE(window.IsVideoPlaying());
  EXPECT_GE(shown, 2);
  EXPECT_LE(shown, 10);
}

TEST_F(Movies, MissingOrBrokenFilesFailWithTheError) {
  test::write_file("broken.avi", std::string("RIFF\x10\0\0\0AVI garbage garbage", 28));
  for (const char* name : {"missing.avi", "broken.avi"}) {
    EXPECT_FALSE(window.PlayVideo(name)) << name;
    EXPECT_FALSE(window.IsVideoPlaying());
  }
  std::string log = test::read_file("ERROR.txt");
  EXPECT_NE(log.find("XVideo::Play[108]"), std::string::npos) << log;
}

// The movie command names its file by an engine path: the game folder and
// the name joined with '\\', in a folder that ignores case.
TEST_F(Movies, EnginePathsReachTheFile) {
  ASSERT_EQ(mkdir("game", 0755), 0);
  ASSERT_TRUE(test::make_clip("game/clip.avi", true, false, 0.2));
  for (const char* name : {"game\\clip.avi", "GAME\\Clip.AVI"}) {
    EXPECT_TRUE(window.PlayVideo(name)) << name;
    EXPECT_TRUE(window.IsVideoPlaying()) << name;
    window.StopVideo();
  }
}

}  // namespace
