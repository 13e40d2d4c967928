// The game's window on a desktop, driven through X input (xdotool) under
// openbox, twm and no window manager: full screen on a display without a
// 1280x720 mode, the way back from full screen, the click that focuses the
// window, and the window's name and place on a screen of the game's size.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/timer.h"
#include "platform/geometry.h"
#include "tests/e2e/demo_game.h"
#include "tests/support/process.h"

// Failures name the rectangle.
static void PrintTo(const Rect& r, std::ostream* out) {
  *out << r.left << "," << r.top << " " << r.width << "x" << r.height;
}

namespace e2e {
namespace {

constexpr uint32_t kDesktopStep = 120000;  // one step of the game, generously

class DemoDesktop : public DemoGame {
protected:
  // Starts a window manager ("": none), then the game, and waits for its
  // title and for the window manager to have framed the window.
  void Open(const std::string& manager) {
    if (!manager.empty()) {
      const std::vector<std::string> args = manager == "openbox" ? std::vector<std::string>{"--sm-disable"}
                                                                 : std::vector<std::string>{};
      this->manager = test::spawn("/usr/bin/" + manager, args, {}, cwd + "/manager.txt", cwd + "/manager.txt");
      ASSERT_GT(this->manager, 0) << manager << " did not start (tools/packages.txt)";
      started.push_back(this->manager);
    }
    std::remove(trace.c_str());
    pid = Start({kNoMovie});
    window = WindowOf(pid);
    ASSERT_FALSE(window.empty()) << "no window";
    ASSERT_TRUE(WaitTrace("shot title", kDesktopStep));
    const std::string parent = "xwininfo -tree -id " + window + " | grep 'Parent window id'";
    for (Timer framing; !manager.empty() && test::output_of(parent).find("(the root window)") != std::string::npos &&
                        framing.Get() < kDesktopStep;)
      usleep(50000);
    SettledScreen();
  }
  // Ends the game and the window manager.
  void Close() {
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, kDesktopStep), 0);
    if (manager > 0) {
      kill(manager, SIGTERM);
      WaitExit(manager, kDesktopStep);
      manager = -1;
    }
  }
  // The client area on the screen, as the X server has it.
  Rect Client() const { return client_area(window); }
  // The client area once it is as wanted and the screen has settled (within
  // a step), or as it is then.
  Rect WaitClient(const Rect& wanted) const {
    Rect now = Client();
    for (Timer t; now != wanted && t.Get() < kDesktopStep; now = Client()) usleep(50000);
    SettledScreen();  // and stays
    return Client();
  }
  // A click on the title's background, where it does nothing: the keys go to
  // the window under every window manager.
  void Focus() { Xdotool("mousemove --window " + window + " 40 40 click 1"); }
  // Alt+Return as a player types it: Alt held, Return pressed and released.
  void AltReturn() { Xdotool("keydown Alt_L key Return keyup Alt_L"); }

  pid_t pid = -1, manager = -1;
  std::string window;
};

// A display whose one mode is 1920x1200: nothing of 1280x720.
class DemoWideDisplay : public DemoDesktop {
protected:
  DemoWideDisplay() { screen_width = 1920, screen_height = 1200; }
};

TEST_F(DemoWideDisplay, AltReturnWithoutAModeOfTheGamesSizeTakesTheDesktopsLetterBoxed) {
  Open("");
  const Rect windowed = Client();
  ASSERT_EQ(windowed.width, 1280);
  Focus();
  AltReturn();
  EXPECT_EQ(WaitClient({0, 0, 1920, 1200}), (Rect{0, 0, 1920, 1200})) << "not full screen";
  const Image screen = SettledScreen([](const Image& s) {
    return max_channel(s, 0, 0, 1920, 60, 0) < 8 && max_channel(s, 0, 1140, 1920, 60, 0) < 8;
  });
  ASSERT_EQ(screen.Width(), 1920);
  for (int c = 0; c < 3; ++c) {
    EXPECT_LT(max_channel(screen, 0, 0, 1920, 60, c), 8) << "the top bar";
    EXPECT_LT(max_channel(screen, 0, 1140, 1920, 60, c), 8) << "the bottom bar";
  }
  EXPECT_GT(mean_channel(screen, 0, 300, 1920, 600, 2), 40) << "no picture in the middle";
  AltReturn();
  EXPECT_EQ(WaitClient(windowed), windowed);
  for (const std::string& line : LogLines()) ADD_FAILURE() << "ERROR.txt: " << line;
  Close();
}

// A 1920x1080 display: full screen is the display's own mode.
class DemoFullHdDisplay : public DemoDesktop {
protected:
  DemoFullHdDisplay() { screen_width = 1920, screen_height = 1080; }
};

TEST_F(DemoFullHdDisplay, FullScreenAndBackLeavesTheWindowWhereItWasUnderEveryWindowManager) {
  for (const std::string manager : {"openbox", "twm", ""}) {
    SCOPED_TRACE(manager.empty() ? "no window manager" : manager);
    Open(manager);
    const Rect windowed = Client();
    ASSERT_EQ(windowed.width, 1280);
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      Focus();
      AltReturn();
      EXPECT_EQ(WaitClient({0, 0, 1920, 1080}), (Rect{0, 0, 1920, 1080})) << "not full screen";
      Focus();
      AltReturn();
      EXPECT_EQ(WaitClient(windowed), windowed);
    }
    for (const std::string& line : LogLines()) ADD_FAILURE() << "ERROR.txt: " << line;
    Close();
  }
}

// Under a window manager that focuses on a click (openbox) or follows the
// pointer (twm), the click that brings the focus is the player's first.
TEST_F(DemoFullHdDisplay, TheClickThatFocusesTheWindowCounts) {
  for (const std::string manager : {"openbox", "twm"}) {
    SCOPED_TRACE(manager);
    Open(manager);
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(TraceLine("spot config ").c_str(), "spot config %d %d", &x, &y), 2);
    const pid_t other = test::spawn("/usr/bin/xmessage", {"-geometry", "300x100+1600+20", "another program"}, {},
                                    cwd + "/xmessage.txt", cwd + "/xmessage.txt");
    started.push_back(other);
    const std::string other_window =
        test::output_of("timeout 120 xdotool search --sync --onlyvisible --classname xmessage | head -1");
    ASSERT_FALSE(other_window.empty());
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      Xdotool("mousemove --window " + other_window + " 150 30 click 1");
      Timer t;
      while (test::output_of("xdotool getwindowfocus") == window && t.Get() < kDesktopStep) usleep(50000);
      ASSERT_NE(test::output_of("xdotool getwindowfocus"), window) << "the game kept the focus";
      SettledScreen();
      Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
      ASSERT_TRUE(WaitCount("menu ready config", round, kDesktopStep)) << "the click on CONFIG was lost";
      Xdotool("key Escape");
      ASSERT_TRUE(WaitCount("config saved", round, kDesktopStep));
    }
    if (other > 0) kill(other, SIGTERM);
    WaitExit(other, kDesktopStep);
    Close();
  }
}

// A screen of the game's own size: the whole picture on it under every
// window manager, and the window's name readable in both its properties.
TEST_F(DemoDesktop, OnAScreenOfTheGamesSizeTheWholeWindowShowsAndItsNameReads) {
  for (const std::string manager : {"twm", "openbox", ""}) {
    SCOPED_TRACE(manager.empty() ? "no window manager" : manager);
    Open(manager);
    EXPECT_EQ(Client(), (Rect{0, 0, 1280, 720}));
    const std::string name = test::output_of("xprop -id " + window + " _NET_WM_NAME");
    const std::string old_style = test::output_of("LC_ALL=C.UTF-8 xprop -id " + window + " WM_NAME");
    ASSERT_EQ(name.rfind("_NET_WM_NAME(UTF8_STRING) = ", 0), 0u) << name;
    EXPECT_EQ(old_style, "WM_NAME(COMPOUND_TEXT) = " + name.substr(name.find('"')));
    Close();
  }
}

}  // namespace
}  // namespace e2e
