// The main window over the test back end: devices opened and closed with
// the window, mode switches and their fallbacks, mouse mapping, and movies
// driven by a scripted player.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "foundation/timer.h"
#include "graphics/image.h"
#include "platform/downscale.h"
#include "platform/main_window.h"
#include "platform/testing/test_sound_output.h"
#include "platform/testing/test_window_system.h"
#include "platform/window_system.h"
#include "tests/platform/platform_session.h"
#include "tests/support/temp_dir.h"

namespace {

// Never reset between tests, so every check compares against a count taken just before (before +
// 1), not an absolute value.
int stops = 0;  // movies stopped (the player deletes them right after)

// Each DueFrame call builds a fresh width x height frame whose first byte is the call count, so
// consecutive frames differ. A close is requested when the count reaches close_at; a close_at of 0
// never matches, because asked is at least 1 after the increment.
struct ScriptedMovie : Movie {
  bool HasVideo() const override { return video; }
  bool IsPlaying() override { return !stopped && playing; }
  const Image* DueFrame() override {
    if (++asked == close_at) request_close();
    frame.Create(4, width, height);
    frame.Data()[0] = static_cast<uint8_t>(asked);
    return &frame;
  }
  int32_t NextFrameIn() override { return 5; }
  void Stop() override {
    stopped = true;
    ++stops;
  }
  bool video = true, playing = true, stopped = false;
  int asked = 0;
  int close_at = 0;  // the frame at which a close is asked for (the close button)
  int32_t width = 0, height = 0;
  Image frame;
};

// Not owned: the window holds the movie, so this is used only while that movie is still playing.
ScriptedMovie* last_movie = nullptr;
// Reset to true in SetUp so that a test asking for a sound-only movie does not carry over into the
// next.
bool next_has_video = true;

// Any path containing "missing" throws the error text the window is expected to log. Otherwise the
// movie gets the size the window asks for (1280 x 720 for the client here).
std::unique_ptr<Movie> open_scripted(const std::string& path, int32_t w, int32_t h) {
  if (path.find("missing") != std::string::npos)
    throw std::runtime_error("windows error: XVideo::Play[108]");
  auto m = std::make_unique<ScriptedMovie>();
  m->video = next_has_video;
  m->width = w;
  m->height = h;
  last_movie = m.get();
  return m;
}

// Every message is recorded before it goes to the default procedure, so saw() tells whether the
// handler itself received a message.
class RecordingWindow : public XWindow {
public:
  intptr_t OnMessage(WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) override {
    seen.push_back(Message{w, m, wp, lp});
    return default_window_proc(w, m, wp, lp);
  }
  bool saw(uint32_t message) const {
    for (const Message& m : seen)
      if (m.message == message) return true;
    return false;
  }
  std::vector<Message> seen;
};

class MainWindow : public testing::Test {
protected:
  // The session is opened before the window is created. The desktop and the mode list both offer
  // 1280 x 720, so full screen can use the exact mode unless a test replaces them. The window is
  // created at (100, 50).
  void SetUp() override {
    session.Open(system, &output, open_scripted);
    next_has_video = true;
    system.desktop = {1280, 720, 32};
    system.modes = {{1280, 720, 32}, {1024, 576, 32}};
    test::PlatformSession::Create(window, XWindow::kWindowedStyle, 100, 50);
    ASSERT_NE(window.handle, 0u);
  }
  void TearDown() override { session.Close(window); }
  const TestWindowSystem::NativeWindow& native() { return system.windows.at(window.handle); }
  // The point the application sees for a client point.
  std::pair<int32_t, int32_t> click(int32_t x, int32_t y) {
    // The last recorded message is the one the handler received after the window mapped the point.
    // Both words are cast to int16_t so that points on a letterbox bar come back negative, as in
    // -20.
    send_message(window.handle, WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(x, y));
    const Message& m = window.seen.back();
    return {static_cast<int16_t>(low_word(static_cast<uintptr_t>(m.lparam))),
            static_cast<int16_t>(high_word(static_cast<uintptr_t>(m.lparam)))};
  }

  test::PlatformSession session;
  TestWindowSystem system;
  TestSoundOutput output;
  RecordingWindow window;
};

// Creation opens the sound output once and reaches the handler's WM_CREATE. The saved placement is
// the origin plus the 1280 x 720 client. Destroying the window while a movie plays stops it once
// and closes the output.
TEST_F(MainWindow, CreationOpensTheDevicesAndDestructionClosesThem) {
  EXPECT_EQ(output.opened, 1);
  EXPECT_TRUE(window.saw(WM_CREATE));
  EXPECT_EQ(window.SavedPlacement(), (Rect{100, 50, 1280, 720}));
  ASSERT_TRUE(window.PlayVideo("a.mpg"));
  int before = stops;
  destroy_window(window.handle);
  EXPECT_EQ(stops, before + 1);
  EXPECT_EQ(output.closed, 1);
  EXPECT_FALSE(XSound::IsOpen());
}

// The fixture's window is destroyed first so its output is closed. With no output available,
// Create still returns a handle, but the recording handler never records WM_CREATE.
TEST_F(MainWindow, NoSoundDeviceStillGivesAWindow) {
  destroy_window(window.handle);
  output.available = false;
  RecordingWindow silent;
  Window::Option o;
  o.style = XWindow::kWindowedStyle;
  silent.Create(o);
  EXPECT_NE(silent.handle, 0u);
  EXPECT_FALSE(silent.saw(WM_CREATE));  // the failed handler's message got the default
  destroy_window(silent.handle);
}

// Full screen from the small window picks the 1024 x 576 mode; from the normal size it picks 1280
// x 720. Leaving full screen restores whichever window size was last chosen. Windowed styles are
// compared with WS_VISIBLE masked off.
TEST_F(MainWindow, SwitchesWindowedSmallFullScreenAndBack) {
  struct Step { const char* what; int action; Rect client; bool full; DisplayMode mode; };
  enum { kSmall, kFull, kWindow, kNormal };
  const Step steps[] = {
      {"small", kSmall, {100, 50, 1024, 576}, false, {}},
      {"full", kFull, {0, 0, 1024, 576}, true, {1024, 576, 32}},
      {"window", kWindow, {100, 50, 1024, 576}, false, {}},
      {"normal", kNormal, {100, 50, 1280, 720}, false, {}},
      {"full", kFull, {0, 0, 1280, 720}, true, {1280, 720, 32}},
      {"small from full", kSmall, {100, 50, 1024, 576}, false, {}},
  };
  for (const Step& s : steps) {
    switch (s.action) {
      case kSmall: window.SetSmall(true); break;
      case kFull: window.SetFullScreen(true); break;
      case kWindow: window.SetFullScreen(false); break;
      case kNormal: window.SetSmall(false); break;
    }
    EXPECT_EQ(native().client, s.client) << s.what;
    EXPECT_EQ(window.IsFullScreen(), s.full) << s.what;
    EXPECT_EQ(native().full_screen, s.full) << s.what;
    if (s.full) {
      EXPECT_EQ(native().mode, s.mode) << s.what;
      EXPECT_EQ(native().style, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
      EXPECT_EQ(native().ex_style, WS_EX_TOPMOST);
    } else {
      EXPECT_EQ(native().style & ~WS_VISIBLE, XWindow::kWindowedStyle) << s.what;
    }
  }
  // Repeating a state is a no-op, and the saved placement ends as the small window's rectangle.
  window.SetFullScreen(true);
  window.SetFullScreen(true);  // nothing
  EXPECT_TRUE(window.IsFullScreen());
  window.SetFullScreen(false);
  window.SetFullScreen(false);  // nothing
  EXPECT_EQ(window.SavedPlacement(), (Rect{100, 50, 1024, 576}));
}

// The desktop's 1920 x 1200 is the only mode. The picture is scaled by 1.5 to 1920 x 1080, leaving
// 60-row bars at top and bottom, so the client point (0, 60) is the application's (0, 0). Nothing
// is logged for this fallback.
TEST_F(MainWindow, WithoutTheLogicalSizesModeTheDesktopsServesLetterBoxed) {
  system.desktop = {1920, 1200, 32};
  system.modes = {{1920, 1200, 32}};
  window.SetFullScreen(true);
  EXPECT_TRUE(window.IsFullScreen());
  EXPECT_EQ(native().mode, (DisplayMode{1920, 1200, 32}));
  EXPECT_EQ(click(0, 60), std::make_pair(0, 0));
  EXPECT_EQ(test::read_file("ERROR.txt"), "");
  window.SetFullScreen(false);
  EXPECT_EQ(native().client, (Rect{100, 50, 1280, 720}));
}

// 1024 x 768 matches neither the logical size nor the desktop, so full screen is abandoned with a
// logged message and the 1280 x 720 window stays. The second half checks that a refused
// full-screen request also leaves the window state.
TEST_F(MainWindow, MissingModeLogsAndFallsBackToTheWindow) {
  system.desktop = {1920, 1200, 32};
  system.modes = {{1024, 768, 32}};
  window.SetFullScreen(true);
  EXPECT_FALSE(window.IsFullScreen());
  EXPECT_EQ(native().client, (Rect{100, 50, 1280, 720}));
  EXPECT_EQ(native().style, XWindow::kWindowedStyle | WS_VISIBLE);
  EXPECT_NE(test::read_file("ERROR.txt").find("使用できる画面モードがありません"), std::string::npos);
  system.refuse_full_screen = true;
  system.modes = {{1280, 720, 32}};
  window.SetFullScreen(true);
  EXPECT_FALSE(window.IsFullScreen());
  EXPECT_FALSE(native().full_screen);
}

// Desktop mode takes the desktop's mode even when 1280 x 720 exists. Points are mapped by (x, y -
// 60) / 1.5, truncated: (1919, 1139) gives 1279.3 and 719.3, so (1279, 719); (0, 30) gives -20.
// Switching desktop mode off while in full screen changes the mode at once, and mapping becomes
// 1:1.
TEST_F(MainWindow, DesktopModeLetterBoxesAndMapsTheMouse) {
  system.desktop = {1920, 1200, 32};
  system.modes = {{1920, 1200, 32}, {1280, 720, 32}};
  window.SetDesktopMode(true);
  EXPECT_FALSE(window.IsFullScreen());  // only takes effect at full screen
  window.SetFullScreen(true);
  EXPECT_EQ(native().mode, (DisplayMode{1920, 1200, 32}));
  EXPECT_EQ(click(0, 60), std::make_pair(0, 0));
  EXPECT_EQ(click(1919, 1139), std::make_pair(1279, 719));
  EXPECT_EQ(click(0, 30), std::make_pair(0, -20));
  Image frame;
  frame.Create(4, 1280, 720);
  window.Present(frame);
  EXPECT_EQ(native().target, (Rect{0, 60, 1920, 1080}));
  window.SetDesktopMode(false);  // while full screen: the exact mode now
  EXPECT_EQ(native().mode, (DisplayMode{1280, 720, 32}));
  EXPECT_EQ(click(500, 400), std::make_pair(500, 400));
}

// The small window maps points by 1280/1024 = 1.25, truncated: 1023 gives 1278.75, so 1278; 575
// gives 718.75, so 718. The presented frame must match downscale_image of the same source byte for
// byte.
TEST_F(MainWindow, SmallWindowReducesFramesAndScalesTheMouse) {
  window.SetSmall(true);
  EXPECT_EQ(click(1023, 575), std::make_pair(1278, 718));
  Image frame, expect;
  frame.Create(4, 1280, 720);
  // The i * 31 >> 3 fill, wrapped to a byte, varies neighbouring bytes so that any difference in
  // the reduction shows.
  for (int32_t i = 0; i < frame.Size(); ++i) frame.Data()[i] = static_cast<uint8_t>(i * 31 >> 3);
  expect.Create(4, 1024, 576);
  downscale_image(expect, frame);
  window.Present(frame);
  ASSERT_EQ(native().frame_width, 1024);
  EXPECT_TRUE(std::equal(native().frame.begin(), native().frame.end(), expect.Data()));
}

// The movie is opened at the client size and presented while WaitVideo waits. While a movie plays,
// WM_PAINT is answered without reaching the handler. Deactivation with a nonzero high word
// (minimised), or a display switch, stops it. A missing file returns false. A sound-only file
// returns true but logs, and Repaint then reports false.
TEST_F(MainWindow, MoviesRepaintStopAndFail) {
  ASSERT_TRUE(window.PlayVideo("movie\\op.mpg"));
  ScriptedMovie* movie = last_movie;
  EXPECT_EQ(movie->width, 1280);
  EXPECT_TRUE(window.IsVideoPlaying());
  window.WaitVideo(20);  // presents due frames while it waits
  EXPECT_GE(native().presented, 1);
  EXPECT_EQ(native().target, (Rect{0, 0, 1280, 720}));
  window.seen.clear();
  EXPECT_EQ(send_message(window.handle, WM_PAINT), 0);
  EXPECT_FALSE(window.saw(WM_PAINT));  // answered by the movie
  int before = stops;
  send_message(window.handle, WM_ACTIVATE, static_cast<uintptr_t>(make_lparam(WA_INACTIVE, 1)));
  EXPECT_EQ(stops, before + 1);  // minimised
  EXPECT_FALSE(window.IsVideoPlaying());
  send_message(window.handle, WM_PAINT);
  EXPECT_TRUE(window.saw(WM_PAINT));

  ASSERT_TRUE(window.PlayVideo("b.mpg"));
  before = stops;
  window.SetFullScreen(true);  // a display switch stops it
  EXPECT_EQ(stops, before + 1);

  EXPECT_FALSE(window.PlayVideo("missing.mpg"));
  EXPECT_FALSE(window.IsVideoPlaying());
  next_has_video = false;
  EXPECT_TRUE(window.PlayVideo("sound.ogv"));
  EXPECT_NE(test::read_file("ERROR.txt").find("\"sound.ogv\" の再生に失敗"), std::string::npos);
  EXPECT_FALSE(window.video.Repaint(window.handle));
}

// A movie's wait is long (the command polls it once a second); a close asked
// for before it or during it must end it, so that the caller's pump serves
// the close at once.
TEST_F(MainWindow, AMovieWaitEndsAtACloseRequest) {
  // Round 0 requests the close before the wait; round 3 has DueFrame request it on the third
  // frame. On a manual tick starting at 0, a 60000 wait must end below 1000, showing it returned
  // at the close rather than at its timeout.
  for (const int close_at : {0, 3}) {
    SCOPED_TRACE(close_at ? "asked during the wait" : "asked before the wait");
    set_manual_tick(0);
    ASSERT_TRUE(window.PlayVideo("op.mpg"));
    last_movie->close_at = close_at;
    if (!close_at) request_close();
    window.WaitVideo(60000);
    EXPECT_LT(current_tick(), 1000u);
    EXPECT_TRUE(close_requested());
    // Cleared so the next round starts without a pending close.
    clear_close_request();
  }
  // Puts back the normal tick source so later tests do not run on the manual tick.
  set_tick_source(nullptr);
}

}  // namespace
