// The game window on the test back end: input codes from keys, buttons and
// the wheel, the full-screen toggle, the close box, and the interaction's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/error.h"
#include "foundation/run_failure.h"
#include "platform/window_system.h"
#include "shell/closing.h"
#include "shell/game_config.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "shell/shell_commands.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/log_lines.h"

namespace {

class WindowTest : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    CreateWindow();
    h = main_window().handle;
  }
  // Posts one message to the window, pumps, and gives the input code.
  int32_t After(uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0, int32_t before = 0x1234) {
    post_input_code(before);
    post_message(Message{h, message, wparam, lparam});
    EXPECT_TRUE(pump_messages(0, false));
    return get_input_code();
  }
  WindowHandle h = 0;
};

constexpr intptr_t kAltBit = intptr_t{1} << 29;
constexpr intptr_t kRepeatBit = intptr_t{1} << 30;

TEST_F(WindowTest, KeysButtonsAndTheWheelGiveTheirCodes) {
  struct Case {
    const char* what;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    int32_t code;
    bool mouse;  // the code came from the mouse
  } cases[] = {
      {"Return", WM_KEYDOWN, VK_RETURN, 0, ID_OK, false},
      {"left button", WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(10, 20), ID_OK, true},
      {"Escape", WM_KEYDOWN, VK_ESCAPE, 0, ID_CANCEL, false},
      {"right button", WM_RBUTTONDOWN, MK_RBUTTON, 0, ID_CANCEL, true},
      {"middle button", WM_MBUTTONDOWN, MK_MBUTTON, 0, ID_CENTER, true},
      {"Space", WM_KEYDOWN, VK_SPACE, 0, ID_SPACE, false},
      {"Tab", WM_KEYDOWN, VK_TAB, 0, ID_HIDE, false},
      {"Page Down", WM_KEYDOWN, VK_NEXT, 0, ID_NEXT, false},
      {"Home", WM_KEYDOWN, VK_HOME, 0, ID_SAVE, false},
      {"Delete", WM_KEYDOWN, VK_DELETE, 0, ID_QLOAD, false},
      {"F1", WM_KEYDOWN, VK_F1, 0, 0xFF22, false},
      {"F12", WM_KEYDOWN, VK_F12, 0, 0xFF2D, false},
      {"F10 (a system key)", WM_SYSKEYDOWN, VK_F1 + 9, 0, 0xFF2B, false},
      {"Alt alone", WM_SYSKEYDOWN, VK_MENU, kAltBit, 0, false},
      {"wheel away", WM_MOUSEWHEEL, uintptr_t{120} << 16, 0, ID_BACK, true},
      {"wheel towards", WM_MOUSEWHEEL, uintptr_t{static_cast<uint16_t>(-120)} << 16, 0, ID_NEXT, true},
      {"drag", WM_MOUSEMOVE, MK_LBUTTON, make_lparam(5, 6), ID_DRAG, true},
      {"plain move", WM_MOUSEMOVE, 0, make_lparam(5, 6), 0x1234, false},
  };
  // The cursor over the window's point (5, 6); the window is centred.
  const Rect client = system.windows[h].client;
  system.cursor_x = client.left + 5;
  system.cursor_y = client.top + 6;
  for (const Case& c : cases) {
    EXPECT_EQ(After(c.message, c.wparam, c.lparam), c.code) << c.what;
    EXPECT_EQ(input_by_mouse(), c.mouse) << c.what;
  }
  EXPECT_EQ(get_mouse_x(), 5);
  EXPECT_EQ(get_mouse_y(), 6);
}

// A held key's auto-repeat gives the key's code, marked as a repeat until the
// next input or the next resetting pump.
TEST_F(WindowTest, RepeatsOfAHeldKeyAreMarked) {
  constexpr intptr_t kRepeatBit = intptr_t{1} << 30;
  EXPECT_EQ(After(WM_KEYDOWN, VK_RETURN), ID_OK);
  EXPECT_FALSE(input_by_repeat());
  EXPECT_EQ(After(WM_KEYDOWN, VK_RETURN, kRepeatBit), ID_OK);
  EXPECT_TRUE(input_by_repeat());
  EXPECT_EQ(After(WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(1, 1)), ID_OK);
  EXPECT_FALSE(input_by_repeat());
  EXPECT_EQ(After(WM_KEYDOWN, VK_DOWN, kRepeatBit), ID_DOWN);
  EXPECT_TRUE(input_by_repeat());
  EXPECT_TRUE(pump_messages(0, true));
  EXPECT_FALSE(input_by_repeat());
  EXPECT_EQ(After(WM_KEYDOWN, VK_RETURN), ID_OK);
  EXPECT_FALSE(input_by_repeat());
}

// The left button's state follows the mouse messages, not the keys: a key's
// release while it is held leaves it held.
TEST_F(WindowTest, TheLeftButtonIsHeldFromItsPressToItsRelease) {
  After(WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(1, 1));
  EXPECT_TRUE(left_button_down());
  After(WM_MOUSEMOVE, MK_LBUTTON, make_lparam(2, 2));
  After(WM_KEYDOWN, VK_SHIFT);
  After(WM_KEYUP, VK_SHIFT);
  EXPECT_TRUE(left_button_down());
  After(WM_LBUTTONUP, 0, make_lparam(2, 2));
  EXPECT_FALSE(left_button_down());
  After(WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(1, 1));
  After(WM_MOUSEMOVE, 0, make_lparam(2, 2));  // let go outside the window
  EXPECT_FALSE(left_button_down());
}

TEST_F(WindowTest, AltF4ReachesTheSystemAndCloses) {
  post_input_code(0x1234);
  post_message(Message{h, WM_SYSKEYDOWN, VK_F4, kAltBit});
  EXPECT_FALSE(pump_messages(0, false));
  EXPECT_EQ(get_input_code(), 0x1234);
}

TEST_F(WindowTest, ModifiersKeepReturnFromCounting) {
  for (uint32_t modifier : {VK_CONTROL, VK_SHIFT}) {
    // Held while Return went down, released before the queue is read.
    post_message(Message{h, WM_KEYDOWN, modifier, 0});
    post_message(Message{h, WM_KEYDOWN, VK_RETURN, 0});
    EXPECT_EQ(After(WM_KEYUP, modifier), 0x1234) << modifier;
    EXPECT_EQ(After(WM_KEYDOWN, VK_RETURN), ID_OK) << modifier;
  }
}

// Inputs that came together, as on a busy machine between two waits: each
// pump gives one, in order, so none is lost; what carries no code (a plain
// move, a key's release) is handled on the way, and the quit after them
// still ends the game.
TEST_F(WindowTest, InputsQueuedTogetherComeOnePerPump) {
  const Rect client = system.windows[h].client;
  system.cursor_x = client.left + 7;
  system.cursor_y = client.top + 8;
  post_input_code(0x1234);
  post_message(Message{h, WM_MOUSEMOVE, 0, make_lparam(3, 4)});
  post_message(Message{h, WM_KEYDOWN, VK_ESCAPE, 0});
  post_message(Message{h, WM_KEYUP, VK_ESCAPE, 0});
  post_message(Message{h, WM_KEYDOWN, VK_DOWN, 0});
  post_message(Message{h, WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(10, 20)});
  post_message(Message{h, WM_MOUSEMOVE, MK_LBUTTON, make_lparam(11, 21)});
  // A drag's moves are one input: they do not hold the quit back.
  post_message(Message{h, WM_MOUSEMOVE, MK_LBUTTON, make_lparam(12, 22)});
  post_quit_message(0);
  const struct {
    int32_t code;
    bool mouse;
  } expected[] = {{ID_CANCEL, false}, {ID_DOWN, false}, {ID_OK, true}, {ID_DRAG, true}};
  for (const auto& e : expected) {
    ASSERT_TRUE(pump_messages(0, true));
    EXPECT_EQ(get_input_code(), e.code);
    EXPECT_EQ(input_by_mouse(), e.mouse);
    // The windowed pump still reads the cursor once the queue is left.
    EXPECT_EQ(get_mouse_x(), 7);
    EXPECT_EQ(get_mouse_y(), 8);
  }
  EXPECT_FALSE(pump_messages(0, true));
  EXPECT_TRUE(quit_seen());
}

TEST_F(WindowTest, AltEnterTogglesFullScreen) {
  EXPECT_EQ(After(WM_SYSKEYDOWN, VK_RETURN, kAltBit), ID_SCREEN);
  EXPECT_TRUE(main_window().IsFullScreen());
  // The key's repeats and its release (Alt still held or not) leave it.
  EXPECT_EQ(After(WM_SYSKEYDOWN, VK_RETURN, kAltBit | kRepeatBit), 0x1234);
  EXPECT_EQ(After(WM_SYSKEYUP, VK_RETURN, kAltBit), 0x1234);
  EXPECT_EQ(After(WM_KEYUP, VK_RETURN), 0x1234);
  EXPECT_TRUE(main_window().IsFullScreen());
  EXPECT_EQ(After(WM_SYSKEYDOWN, VK_RETURN, kAltBit), ID_SCREEN);
  EXPECT_FALSE(main_window().IsFullScreen());
  EXPECT_EQ(After(WM_SYSCOMMAND, SC_MAXIMIZE), ID_SCREEN);
  EXPECT_TRUE(main_window().IsFullScreen());
}

TEST_F(WindowTest, TheCloseBoxEndsTheGame) {
  post_message(Message{h, WM_CLOSE, 0, 0});
  EXPECT_FALSE(pump_messages(0, false));
  EXPECT_TRUE(quit_seen());
  EXPECT_EQ(main_window().handle, 0u);
  // From now on every pump fails at once and leaves the state alone.
  post_input_code(ID_OK);
  begin_restore();
  EXPECT_FALSE(pump_messages(-1, true));
  EXPECT_EQ(get_input_code(), ID_OK);
  EXPECT_TRUE(in_restore());
}

// The close's verdict: a close signal found while code runs without pumping
// takes the window down at once and starts the grace; the grace is wall
// time, not a count of waits; once it is over running code is stopped,
// said once, the run failed, and a second close changes nothing.
TEST_F(WindowTest, TheCloseGivesRunningCodeItsGraceThenStopsIt) {
  test::FakeClock clock(1000);
  forget_failures();
  EXPECT_EQ(ending_verdict(), Ending::kPlaying);
  EXPECT_FALSE(code_must_stop(nullptr, 0));
  request_close();
  EXPECT_EQ(ending_verdict(), Ending::kClosing);
  EXPECT_EQ(main_window().handle, 0u) << "the window stays up through the grace";
  EXPECT_FALSE(wait_for_input(-1)) << "a wait after the close";
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(wait_for_input(0));
  clock.Advance(kCloseGraceMs - 1);
  EXPECT_FALSE(code_must_stop(nullptr, 0)) << "a thousand waits end nothing within the grace";
  EXPECT_TRUE(sleep_unless_over(0, nullptr, 0));
  EXPECT_FALSE(run_failed());
  clock.Advance(1);
  request_close();
  EXPECT_EQ(ending_verdict(), Ending::kOver);
  EXPECT_TRUE(code_must_stop(nullptr, 0));
  EXPECT_TRUE(code_must_stop(nullptr, 0));
  EXPECT_FALSE(sleep_unless_over(1000, nullptr, 0));
  EXPECT_TRUE(run_failed());
  const std::vector<std::string> lines = test::logged_messages();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("still running 5 s after the game was closed: it is stopped") !=
                                   std::string::npos;
                          }),
            1);
  clear_close_request();
  forget_failures();
}

// A sleep that a close meets ends when the grace does, not after its time.
TEST_F(WindowTest, ASleepMetByTheCloseEndsWithTheGrace) {
  test::FakeClock clock(1000);
  forget_failures();
  close_begun();
  EXPECT_FALSE(sleep_unless_over(60000, nullptr, 0));
  EXPECT_EQ(clock.Now(), 1000 + kCloseGraceMs);
  forget_failures();
}

// A restore outlives the waits of the calls it unwinds; only the main loop
// ends it.
TEST_F(WindowTest, AResettingPumpClearsTheCodeButNotARestore) {
  post_input_code(ID_OK);
  begin_restore();
  EXPECT_TRUE(pump_messages(0, true));
  EXPECT_EQ(get_input_code(), 0);
  EXPECT_TRUE(in_restore());
  end_restore();
  EXPECT_FALSE(in_restore());
}

TEST_F(WindowTest, SkipAndAutoSwitches) {
  switch_skip();
  switch_auto();
  EXPECT_FALSE(skip_switched());
  EXPECT_TRUE(auto_switched());
  switch_skip();
  EXPECT_TRUE(skip_switched());
  EXPECT_FALSE(auto_switched());
  After(WM_ACTIVATE, WA_ACTIVE);
  EXPECT_TRUE(in_skip());
  // Ctrl held in the active window skips, and clears both switches.
  switch_auto();
  system.keys_down = {{VK_CONTROL, true}};
  EXPECT_TRUE(in_skip());
  EXPECT_FALSE(skip_switched());
  EXPECT_FALSE(auto_switched());
  system.keys_down.clear();
  EXPECT_FALSE(in_skip());
  // Without the focus, Ctrl does nothing.
  After(WM_ACTIVATE, WA_INACTIVE);
  system.keys_down = {{VK_CONTROL, true}};
  EXPECT_FALSE(in_skip());
}

TEST_F(WindowTest, NoActivePausesBothModesWhileInactive) {
  OpenConfig("NoActive = 1");
  switch_skip();
  After(WM_ACTIVATE, WA_INACTIVE);
  EXPECT_FALSE(in_skip());
  EXPECT_TRUE(skip_switched());
  After(WM_ACTIVATE, WA_ACTIVE);
  EXPECT_TRUE(in_skip());
  switch_auto();
  After(WM_ACTIVATE, WA_INACTIVE);
  EXPECT_FALSE(in_auto());
  EXPECT_TRUE(auto_switched());
  After(WM_ACTIVATE, WA_ACTIVE);
  EXPECT_TRUE(in_auto());
}

TEST_F(WindowTest, PresentationStopsAtQuitAndTheTitleIsKept) {
  present_screen();
  const int shown = system.windows[h].presented;
  EXPECT_GT(shown, 0);
  set_title("\x83\x51\x81\x5B\x83\x80");  // "ゲーム" in CP932
  EXPECT_EQ(system.windows[h].title, "\x83\x51\x81\x5B\x83\x80");
  post_quit_message(0);
  ASSERT_FALSE(pump_messages(0, false));
  present_screen();
  EXPECT_EQ(system.windows[h].presented, shown);
}

TEST_F(WindowTest, RestoreScreenAppliesTheSettings) {
  OpenConfig("Screen = 2, Small = 1");
  restore_screen();
  EXPECT_TRUE(main_window().IsSmall());
  EXPECT_TRUE(main_window().IsDesktopMode());
  EXPECT_TRUE(main_window().IsFullScreen());
  OpenConfig("Screen = 3, Small = 0");
  restore_screen();
  EXPECT_FALSE(main_window().IsFullScreen());
  EXPECT_FALSE(main_window().IsDesktopMode());
}

// Screens that do not all hold the 1280x720 window with a window manager's
// frame. The settings go through the sample game's Screen item (from what
// shows: the window, full screen, the small window, the window again) and
// Alt+Return; what shows is only what the screen holds, and the settings say
// what shows.
struct Screen {
  DisplayMode mode;
  Rect usable;
  const char* start;  // what the start's fit shows
  const char* step_up;  // the window asked for from the small window
  const char* out;    // Alt+Return out of full screen
};

class ScreenFitTest : public test::ShellTest, public testing::WithParamInterface<Screen> {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    system.desktop = GetParam().mode;
    system.modes = {GetParam().mode};
    system.usable = GetParam().usable;
    system.frame = kFrame;
    CreateWindow();
  }
  std::string Shown() {
    const XWindow& w = main_window();
    if (!w.IsFullScreen())
      EXPECT_TRUE(lies_whole(system.UsableArea(), kFrame, system.windows[w.handle].client))
          << "not whole on the usable area";
    const std::string shown =
        w.IsFullScreen() ? (w.IsSmall() ? "full screen, small" : "full screen") : w.IsSmall() ? "small" : "window";
    const std::string said = shell_config("Screen") != 0 ? "full screen" : shell_config("Small") ? "small" : "window";
    EXPECT_EQ(said, shown.substr(0, said.size())) << "the settings do not say what shows";
    return shown;
  }
  // Applies the settings as RestoreScreen does; what the window shows.
  std::string Restore(int32_t screen, int32_t small) {
    test::set_game_config({{"Screen", screen}, {"Small", small}});
    restore_screen();
    return Shown();
  }
  std::string AltReturn() {
    post_message(Message{main_window().handle, WM_SYSKEYDOWN, VK_RETURN, kAltBit});
    EXPECT_TRUE(pump_messages(0, false));
    return Shown();
  }
  static constexpr WindowFrame kFrame{1, 20, 1, 3};
};

TEST_P(ScreenFitTest, OnlyWhatTheScreenHoldsShowsAndTheSettingsSayWhat) {
  const Screen& screen = GetParam();
  const int asked = system.frame_asks;
  EXPECT_EQ(asked, 1) << "the frame is asked once, as the window is made";
  EXPECT_EQ(Restore(0, 0), screen.start);
  EXPECT_EQ(Restore(2, 0), "full screen");
  const std::string small = screen.out;  // the small window, where it fits
  EXPECT_EQ(Restore(0, 1), small);
  EXPECT_EQ(Restore(0, 0), screen.step_up);
  EXPECT_EQ(system.frame_asks, asked) << "RestoreScreen asked the window manager again";
  // Alt+Return into full screen and out of it: the window that fits.
  if (main_window().IsFullScreen()) EXPECT_EQ(AltReturn(), screen.out);
  EXPECT_EQ(AltReturn(), "full screen");
  EXPECT_NE(shell_config("Screen"), 0);
  EXPECT_EQ(AltReturn(), screen.out);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenFitTest,
                         testing::Values(Screen{{1024, 600, 32}, {}, "small", "full screen", "small"},
                                         Screen{{1024, 768, 32}, {}, "small", "full screen", "small"},
                                         Screen{{1366, 768, 32}, {0, 30, 1366, 738}, "small", "full screen",
                                                "small"},  // below a panel
                                         Screen{{1024, 580, 32}, {}, "full screen", "full screen", "full screen"},
                                         // the picture whole, unscaled; the small window fits
                                         Screen{{1280, 720, 32}, {}, "full screen", "full screen", "small"}),
                         [](const testing::TestParamInfo<Screen>& info) {
                           return std::to_string(info.param.mode.width) + "x" +
                                  std::to_string(info.param.mode.height) + (info.param.usable.top ? "panel" : "");
                         });

// The settings as they show already: nothing is switched, nothing placed
// (a window manager that refuses a size costs each its wait).
TEST_F(WindowTest, RestoreScreenWithNothingToChangeDoesNothing) {
  for (const int32_t screen : {0, 2}) {
    test::set_game_config({{"Screen", screen}, {"Small", 0}});
    restore_screen();
    const int placed = system.placements;
    restore_screen();
    EXPECT_EQ(system.placements, placed) << "Screen " << screen;
  }
}

// A window manager that tells the frame only after the window shows: the
// window was placed without it, and is placed again when it comes; on a
// screen that no longer holds the window, the small window or full screen.
TEST_F(WindowTest, AFrameToldLateMovesTheWindowOrFitsAnother) {
  struct Case {
    DisplayMode mode;
    const char* shows;
  } cases[] = {{{1920, 1080, 32}, "window"}, {{1366, 748, 32}, "window"}, {{1280, 740, 32}, "small"},
               {{1024, 590, 32}, "full screen"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode.width) + "x" + std::to_string(c.mode.height));
    system.desktop = c.mode;
    system.modes = {c.mode};
    test::set_game_config({{"Screen", 0}, {"Small", 0}});
    // Placed with no frame known.
    main_window().SetFullScreen(false);
    main_window().SetSmall(false);
    system.frame = {};
    post_message(Message{h, WM_NCCALCSIZE, 0, 0});
    ASSERT_TRUE(pump_messages(0, false));
    ASSERT_FALSE(main_window().IsFullScreen());
    const WindowFrame late{1, 20, 1, 4};
    system.frame = late;
    post_message(Message{h, WM_NCCALCSIZE, 0, 0});
    ASSERT_TRUE(pump_messages(0, false));
    const XWindow& w = main_window();
    const std::string shown = w.IsFullScreen() ? "full screen" : w.IsSmall() ? "small" : "window";
    EXPECT_EQ(shown, c.shows);
    if (!w.IsFullScreen()) EXPECT_TRUE(lies_whole(system.UsableArea(), late, system.windows[h].client));
    EXPECT_EQ(shell_config("Screen") != 0, w.IsFullScreen());
    EXPECT_EQ(shell_config("Small") != 0, w.IsSmall());
  }
}

// On a screen that holds the window, a window that is not whole on it (a
// corner kept from another screen) is centred; one that is stays where it is.
TEST_F(WindowTest, TheWindowIsKeptWholeOnTheUsableArea) {
  test::set_game_config({{"Screen", 0}, {"Small", 0}});
  system.SetPlacement(h, 700, 500, 1280, 720);
  restore_screen();
  EXPECT_EQ(system.windows[h].client, (Rect{320, 180, 1280, 720}));
  system.SetPlacement(h, 10, 30, 1280, 720);
  restore_screen();
  EXPECT_EQ(system.windows[h].client, (Rect{10, 30, 1280, 720}));
}

}  // namespace

// A burst of log lines ends with its count after a second of quiet, written
// from the message pump though no other line comes; until then, none.
TEST_F(WindowTest, ThePumpWritesACountAfterASecondOfQuiet) {
  flush_error_log();
  std::remove("ERROR.txt");  // what the window's set-up logged
  test::FakeClock clock(100);
  log_message("画像ロードエラー： image/back/nosky");
  log_message("画像ロードエラー： image/back/nosky");
  clock.Advance(999);
  ASSERT_TRUE(pump_messages(0, false));
  EXPECT_EQ(test::logged_messages(), std::vector<std::string>{"画像ロードエラー： image/back/nosky"});
  clock.Advance(1);
  ASSERT_TRUE(pump_messages(0, false));
  EXPECT_EQ(test::logged_messages(), (std::vector<std::string>{"画像ロードエラー： image/back/nosky",
                                                               "repeated 1 times: 画像ロードエラー： image/back/nosky"}));
}

// A timed wait serves the window's own messages (a repaint, a move, the focus
// a window manager gives) as they come and goes on to its time; the player's
// input, a plain mouse move and a close end it where they come, and without
// a limit any message ends it.
TEST_F(WindowTest, ATimedWaitLastsThroughTheWindowsOwnMessages) {
  const struct {
    const char* what;
    int32_t wait;
    uint32_t message;
    uintptr_t wparam;
    uint32_t ends_at;  // ms after the wait began
  } cases[] = {
      {"repaint", 2000, WM_PAINT, 0, 2000},
      {"move", 2000, WM_MOVE, 0, 2000},
      {"focus", 2000, WM_ACTIVATE, WA_ACTIVE, 2000},
      {"key", 2000, WM_KEYDOWN, VK_RETURN, 500},
      {"click", 2000, WM_LBUTTONDOWN, MK_LBUTTON, 500},
      {"plain mouse move", 2000, WM_MOUSEMOVE, 0, 500},
      {"repaint, no limit", -1, WM_PAINT, 0, 500},
      {"close", 2000, WM_CLOSE, 0, 500},  // last: it ends the game
  };
  test::FakeClock clock(100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t start = clock.Now();
    const int presented = system.windows[h].presented;
    int presented_on_arrival = -1;
    bool sent = false;
    // The message arrives 500 ms into the wait; polls after it see what it did.
    system.on_poll = [&](int32_t wait) {
      if (sent) {
        if (presented_on_arrival < 0) presented_on_arrival = system.windows[h].presented;
      } else if (wait < 0 || clock.Now() + static_cast<uint32_t>(wait) >= start + 500) {
        clock.Set(start + 500);
        post_message(Message{h, c.message, c.wparam, 0});
        sent = true;
        return;
      }
      if (wait > 0) clock.Advance(static_cast<uint32_t>(wait));
    };
    EXPECT_EQ(pump_messages(c.wait, true), c.message != WM_CLOSE);
    EXPECT_EQ(clock.Now() - start, c.ends_at);
    if (c.message == WM_PAINT && c.wait > 0) {
      EXPECT_EQ(presented_on_arrival, presented + 1) << "served when it came";
    }
    if (c.message == WM_KEYDOWN) {
      EXPECT_EQ(get_input_code(), ID_OK);
    }
  }
  system.on_poll = nullptr;
}

// The window system's clock is not the game's: a wait it ends a tick early
// by ours still lasts its time, and one that takes no time at all (a window
// system that does not wait) does not hold the game.
TEST_F(WindowTest, ATimedWaitLastsItsTimeWhenTheWindowSystemEndsItATickEarly) {
  test::FakeClock clock(100);
  std::vector<int32_t> waits;
  system.on_poll = [&](int32_t wait) {
    if (wait > 0) waits.push_back(wait), clock.Advance(static_cast<uint32_t>(std::max(wait - 1, 1)));
  };
  ASSERT_TRUE(pump_messages(2000, true));
  EXPECT_EQ(clock.Now(), 2100u);
  EXPECT_EQ(waits, (std::vector<int32_t>{2000, 1}));
  system.on_poll = [&](int32_t) {};
  ASSERT_TRUE(pump_messages(2000, true));
  EXPECT_EQ(clock.Now(), 2100u);
  system.on_poll = nullptr;
}

// A burst's count falls due inside a timed wait: written then, and the wait
// goes on to its time.
TEST_F(WindowTest, ACountDueInsideATimedWaitIsWrittenAndTheWaitGoesOn) {
  flush_error_log();
  std::remove("ERROR.txt");
  test::FakeClock clock(100);
  log_message("画像ロードエラー： image/back/nosky");
  log_message("画像ロードエラー： image/back/nosky");
  std::vector<int32_t> waits;
  system.on_poll = [&](int32_t wait) {
    if (wait > 0) waits.push_back(wait), clock.Advance(static_cast<uint32_t>(wait));
  };
  ASSERT_TRUE(pump_messages(3000, true));
  system.on_poll = nullptr;
  EXPECT_EQ(clock.Now(), 3100u);
  EXPECT_EQ(waits, (std::vector<int32_t>{1000, 2000}));
  EXPECT_EQ(test::logged_messages(), (std::vector<std::string>{"画像ロードエラー： image/back/nosky",
                                                               "repeated 1 times: 画像ロードエラー： image/back/nosky"}));
}
