// The game window on a real X server (Xvfb, started by each test) driven by
// xdotool: the input codes of keys, buttons, the wheel and a drag, Alt+Enter,
// the window's focus with "NoActive", and the title in UTF-8.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/timer.h"
#include "platform/sdl2/sdl_window_system.h"
#include "platform/sound.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "shell/shell_commands.h"
#include "shell/shell_unit.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/process.h"
#include "tests/support/xvfb.h"

namespace {

class X11InputTest : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::string error;
    ASSERT_TRUE(sdl.Init(error)) << error;
    set_window_system(&sdl);
    main_window().Create();
    ASSERT_NE(main_window().handle, 0u);
    wid = test::output_of("xdotool search --sync --onlyvisible --pid " + std::to_string(getpid()) + " | head -1");
    ASSERT_FALSE(wid.empty());
    Xdo("mousemove 640 360");
    Xdo("windowfocus --sync " + wid);
    PumpFor(300);
  }
  void TearDown() override {
    // The window goes before the window system that made it.
    if (main_window().handle) destroy_window(main_window().handle);
    set_window_system(&system);
    ShellTest::TearDown();
  }
  void Xdo(const std::string& args) {
    ASSERT_EQ(std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()), 0) << args;
  }
  void PumpFor(uint32_t ms) {
    Timer t;
    while (t.Get() < ms && pump_messages(10, false)) {
    }
  }
  // Sends the xdotool action and waits until the input code changes from
  // the marker (or 2 s pass); gives the code.
  int32_t CodeAfter(const std::string& action) {
    post_input_code(0x1234);
    Xdo(action);
    Timer t;
    while (t.Get() < 2000 && get_input_code() == 0x1234 && pump_messages(10, false)) {
    }
    PumpFor(100);  // lets the key's release arrive too
    return get_input_code();
  }

  test::Xvfb server{"1280x720x24"};
  SdlWindowSystem sdl;
  std::string wid;
};

TEST_F(X11InputTest, KeysButtonsWheelAndDrag) {
  EXPECT_EQ(CodeAfter("key Return"), ID_OK);
  EXPECT_EQ(CodeAfter("click 1"), ID_OK);
  EXPECT_EQ(CodeAfter("key Escape"), ID_CANCEL);
  EXPECT_EQ(CodeAfter("click 3"), ID_CANCEL);
  EXPECT_EQ(CodeAfter("key F1"), 0xFF22);
  EXPECT_EQ(CodeAfter("click 4"), ID_BACK);
  EXPECT_EQ(CodeAfter("click 5"), ID_NEXT);
  EXPECT_EQ(CodeAfter("key alt"), 0);
  EXPECT_EQ(CodeAfter("mousedown 1 mousemove --sync 700 400 mouseup 1"), ID_DRAG);
  for (const char* chord : {"key ctrl+Return", "key shift+Return"}) {
    post_input_code(0x1234);
    Xdo(chord);
    PumpFor(500);
    EXPECT_EQ(get_input_code(), 0x1234) << chord;
  }
}

TEST_F(X11InputTest, AltEnterTwiceSwitchesFullScreenOnAndOff) {
  for (bool on : {true, false}) {
    post_input_code(0x1234);
    Xdo("keydown alt key Return keyup alt");
    PumpFor(1000);
    EXPECT_EQ(get_input_code(), ID_SCREEN) << on;
    EXPECT_EQ(main_window().IsFullScreen(), on);
  }
}

TEST_F(X11InputTest, TheTitleArrivesInUtf8) {
  set_title("\x83\x51\x81\x5B\x83\x80\x82\xCC\x83\x5E\x83\x43\x83\x67\x83\x8B");  // ゲームのタイトル
  PumpFor(200);
  EXPECT_EQ(test::output_of("xdotool getwindowname " + wid), "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE3\x81\xAE"
                                                       "\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB");
}

TEST_F(X11InputTest, NoActiveStopsBothModesWhileAnotherClientHasTheFocus) {
  OpenConfig("NoActive = 1");
  PumpFor(200);
  ASSERT_TRUE(main_window().active);
  switch_skip();
  EXPECT_TRUE(in_skip());
  // Another X client takes the focus.
  const std::string logo = test::output_of("(xlogo >/dev/null 2>&1 & echo $!)");
  const std::string other = test::output_of("xdotool search --sync --onlyvisible --class xlogo | head -1");
  ASSERT_FALSE(other.empty());
  Xdo("windowfocus --sync " + other);
  PumpFor(300);
  EXPECT_FALSE(main_window().active);
  EXPECT_FALSE(in_skip());
  switch_auto();
  EXPECT_FALSE(in_auto());
  Xdo("windowfocus --sync " + wid);
  PumpFor(300);
  EXPECT_TRUE(in_auto());
  std::system(("kill " + logo).c_str());
}

// A player who switches back to the full-screen game and types at once: the
// window takes full screen again as the focus comes back (as from its icon),
// SDL holds a focus that comes so soon after a change of mode, and the key
// comes before SDL takes the focus. It still counts.
TEST_F(X11InputTest, AKeyTypedAsTheFocusComesBackToFullScreenReachesTheGame) {
  const std::string logo = test::output_of("(xlogo >/dev/null 2>&1 & echo $!)");
  const std::string other = test::output_of("xdotool search --sync --onlyvisible --class xlogo | head -1");
  ASSERT_FALSE(other.empty());
  for (const char* key : {"Return", "Escape"}) {
    Xdo("windowfocus --sync " + other);
    PumpFor(300);
    ASSERT_FALSE(main_window().active);
    main_window().ShowFitted(0, false);
    main_window().ShowFitted(1, false);
    EXPECT_EQ(CodeAfter("windowfocus --sync " + wid + " key " + key), key[0] == 'R' ? ID_OK : ID_CANCEL) << key;
    EXPECT_TRUE(main_window().IsFullScreen());
  }
  std::system(("kill " + logo).c_str());
}

TEST_F(X11InputTest, TheQuitMessageEndsThePump) {
  post_close_request();
  PumpFor(500);
  EXPECT_TRUE(quit_seen());
  EXPECT_FALSE(pump_messages(0, true));
}

}  // namespace
