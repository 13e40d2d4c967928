// The main window on a real X server (each test starts its own Xvfb): mode
// switches with their client sizes, a movie in the window with its sound
// through SDL's disk audio driver, and stopping it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "foundation/timer.h"
#include "graphics/image.h"
#include "platform/ffmpeg/ffmpeg_movie.h"
#include "platform/main_window.h"
#include "platform/sdl2/sdl_sound_output.h"
#include "platform/sdl2/sdl_window_system.h"
#include "tests/platform/movie_clips.h"
#include "tests/platform/platform_session.h"
#include "tests/platform/pump.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

using test::pump;

namespace {

// All messages take the default path; these tests drive the window only through its own methods.
class Game : public XWindow {
public:
  intptr_t OnMessage(WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) override {
    return default_window_proc(w, m, wp, lp);
  }
};

// One real session: Xvfb of the given screen, SDL video and disk audio, the
// main window at (0, 0).
class RealWindow {
public:
  // If Xvfb or SDL fails, construction stops early and the handle stays 0, so ok() is false. Tests
  // check server.running() first to tell the two apart. The variables are set before Init so SDL
  // uses X11 on this display and writes its sound into sound.raw. The final pump lets the window
  // appear before sizes are read.
  explicit RealWindow(const std::string& screen) : server(screen) {
    if (!server.running()) return;
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "sound.raw", 1);
    setenv("SDL_DISKAUDIODELAY", "10", 1);
    std::string error;
    if (!system.Init(error)) return;
    session.Open(system, &output, open_ffmpeg_movie);
    test::PlatformSession::Create(window, XWindow::kWindowedStyle | WS_VISIBLE, 0, 0);
    pump(200);
  }
  ~RealWindow() { session.Close(window); }
  bool ok() const { return window.handle != 0; }
  // Read back from the window system, so it is the size the X server actually gave.
  Rect client() { return system.GetPlacement(window.handle); }

  // Declared first, so Xvfb is started before SDL and the window, and is destroyed after them.
  test::Xvfb server;
  test::PlatformSession session;
  SdlWindowSystem system;
  SdlSoundOutput output;
  Game window;
};

// On a screen of exactly the logical size, full screen is the exact mode with no letterbox. Each
// switch is followed by a pump so the new size is in place before the client is read.
TEST(MainWindowX11, ModesOnA1280x720Screen) {
  RealWindow real("1280x720x24");
  ASSERT_TRUE(real.server.running()) << "Xvfb could not be started";
  ASSERT_TRUE(real.ok());
  Game& w = real.window;
  EXPECT_EQ(real.client().width, 1280);
  w.SetSmall(true);
  pump(100);
  EXPECT_EQ(real.client(), (Rect{0, 0, 1024, 576}));
  w.SetSmall(false);
  w.SetFullScreen(true);  // the exact mode
  pump(200);
  EXPECT_TRUE(w.IsFullScreen());
  EXPECT_FALSE(w.draw.IsLetterBoxed());
  EXPECT_EQ(real.client().width, 1280);
  EXPECT_EQ(real.client().height, 720);
  w.SetFullScreen(false);
  pump(200);
  EXPECT_FALSE(w.IsFullScreen());
  EXPECT_EQ(real.client(), (Rect{0, 0, 1280, 720}));
}

TEST(MainWindowX11, DesktopShapedFullScreenOnA1920x1200Screen) {
  RealWindow real("1920x1200x24");
  ASSERT_TRUE(real.server.running()) << "Xvfb could not be started";
  ASSERT_TRUE(real.ok());
  Game& w = real.window;
  // No 1280x720 mode here: the desktop's, as in desktop mode.
  for (const bool desktop_mode : {false, true}) {
    SCOPED_TRACE(desktop_mode ? "desktop mode" : "the logical size asked for");
    w.SetDesktopMode(desktop_mode);
    w.SetFullScreen(true);
    pump(200);
    ASSERT_TRUE(w.IsFullScreen());
    EXPECT_EQ(real.client().width, 1920);
    if (!desktop_mode) {
      w.SetFullScreen(false);
      pump(200);
      EXPECT_EQ(real.client(), (Rect{0, 0, 1280, 720}));
    }
  }
  EXPECT_EQ(test::read_file("ERROR.txt"), "");
  EXPECT_EQ(w.draw.Box(), (Rect{0, 60, 1920, 1080}));
  EXPECT_EQ(real.client().width, 1920);
  EXPECT_EQ(real.client().height, 1200);
  Image white;
  white.Create(4, 1280, 720);
  for (int32_t i = 0; i < white.Size(); ++i) white.Data()[i] = 255;
  int64_t bars = -1, inside = -1;
  // Presents are repeated, up to 40 times, until the middle column (x = 960) is black in rows 0 to
  // 59 and 1140 to 1199 and white in between. Only the first of each pixel's three bytes is read,
  // and the retries allow for a frame that has not yet reached the screen.
  for (int attempt = 0; attempt < 40 && (bars != 0 || inside != 0); ++attempt) {
    w.Present(white);
    pump(50);
    auto shot = real.server.Screenshot(1920, 1200);
    ASSERT_FALSE(shot.empty());
    bars = inside = 0;
    for (int32_t y = 0; y < 1200; ++y) {
      uint8_t v = shot[(static_cast<size_t>(y) * 1920 + 960) * 3];
      if (y < 60 || y >= 1140) bars += v != 0;
      else inside += v != 255;
    }
  }
  EXPECT_EQ(bars, 0);
  EXPECT_EQ(inside, 0);
  w.SetFullScreen(false);
  pump(200);
  EXPECT_EQ(real.client(), (Rect{0, 0, 1280, 720}));
}

TEST(MainWindowX11, MoviePlaysInTheWindowWithItsSoundAndStops) {
  // Long enough that slow screenshots on a busy machine still catch three pictures.
  ASSERT_TRUE(test::make_clip("clip.avi", true, true, 4.0));
  int threads = test::thread_count();
  RealWindow real("1280x720x24");
  ASSERT_TRUE(real.server.running()) << "Xvfb could not be started";
  ASSERT_TRUE(real.ok());
  Game& w = real.window;
  // Threads with the window up and no movie: the baseline the later stops must return to.
  int with_window = test::thread_count();

  ASSERT_TRUE(w.PlayVideo("clip.avi"));
  std::set<std::string> seen;
  // 100 waits of 100 cover the 4-second clip. Rows 300 to 419 of each screenshot are kept as
  // strings, so the set's size counts distinct pictures.
  for (int i = 0; i < 100 && w.IsVideoPlaying(); ++i) {
    w.WaitVideo(100);
    auto shot = real.server.Screenshot(1280, 720);
    // The test pattern's moving parts: a band across the middle.
    if (!shot.empty()) seen.insert(std::string(shot.begin() + 1280 * 3 * 300, shot.begin() + 1280 * 3 * 420));
  }
  EXPECT_FALSE(w.IsVideoPlaying());  // ended by itself
  EXPECT_GE(seen.size(), 3u);         // the pictures changed over time
  w.StopVideo();
  std::string sound = test::read_file("sound.raw");
  size_t loud = 0;
  // sound.raw is read as little-endian 16-bit samples; the tone must give more than 1000 samples
  // above 1000 in magnitude.
  for (size_t i = 0; i + 1 < sound.size(); i += 2)
    loud += std::abs(static_cast<int16_t>(static_cast<uint8_t>(sound[i]) | sound[i + 1] << 8)) > 1000;
  EXPECT_GT(loud, 1000u) << sound.size() << " bytes of sound";

  ASSERT_TRUE(w.PlayVideo("clip.avi"));
  w.WaitVideo(300);
  // The stop's duration is only recorded, not bounded; the check is that its threads are gone.
  Timer stopping;
  w.StopVideo();
  RecordProperty("stop_ms", static_cast<int>(stopping.Get()));
  EXPECT_EQ(test::thread_count(), with_window);

  ASSERT_TRUE(w.PlayVideo("clip.avi"));
  w.WaitVideo(200);
  send_message(w.handle, WM_ACTIVATE, static_cast<uintptr_t>(make_lparam(WA_INACTIVE, 1)));
  EXPECT_FALSE(w.IsVideoPlaying());  // minimised

  ASSERT_TRUE(w.PlayVideo("clip.avi"));
  w.WaitVideo(200);
  // Destroying the window while the movie plays stops it, and no thread is left beyond the
  // baseline.
  destroy_window(w.handle);
  EXPECT_FALSE(w.IsVideoPlaying());
  EXPECT_LE(test::thread_count(), with_window);
  (void)threads;
}

}  // namespace
