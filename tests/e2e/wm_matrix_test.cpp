// The presentations a player reaches under each window manager on each
// screen: at the start, through the settings' Screen item (three choices,
// a round) and through Alt+Return into full screen and out again. Each
// step shows only what the usable area holds, whole with its frame, in
// front with the keyboard, and the settings say what shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <signal.h>
#include <string>

#include "foundation/timer.h"
#include "tests/e2e/wm_matrix.h"
#include "tests/support/busy_loops.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

// Last: its macros (None, Status) would rename words above.
#include <X11/Xlib.h>

namespace e2e {
namespace {

using WmScreen = WmMatrix;

TEST_P(WmScreen, EveryStepShowsAPresentationThatFits) {
  pid_t pid = -1;
  const std::string window = OpenAtTitle(pid);
  ASSERT_FALSE(window.empty());
  Shown shown = Look(window, "start");
  std::set<Shown> reached{shown};

  OpenSettings(window, 1);
  for (int round = 1; round <= 3; ++round) {
    ChooseItem(window, 2, round + 1);
    reached.insert(shown = Look(window, "the Screen item, choice " + std::to_string(round)));
  }
  EXPECT_TRUE(reached.count(Shown::kFullScreen)) << "the Screen item never reached full screen";
  const bool window_reached = reached.count(Shown::kWindow) || reached.count(Shown::kSmall);
  EXPECT_EQ(window_reached, AnyWindowFits()) << "the Screen item reached a window: " << window_reached;

  // Alt+Return with the settings open (they show the change), twice.
  for (int press = 1; press <= 2; ++press) {
    const Shown before = shown;
    Keys(window, "keydown Alt_L key Return keyup Alt_L");
    ASSERT_TRUE(WaitCount("menu screen config", press, kStep)) << "Alt+Return " << press << " did not reach the game";
    const Shown after = shown = Look(window, "Alt+Return " + std::to_string(press) + " from " + shown_name(before));
    if (before != Shown::kFullScreen) {
      EXPECT_EQ(shown_name(after), std::string(shown_name(Shown::kFullScreen)));
    } else if (AnyWindowFits()) {
      EXPECT_NE(after, Shown::kFullScreen) << "Alt+Return did not leave full screen";
    }
  }
  End(pid);
}

#define TAVI_SCREENS_OF(manager) \
  INSTANTIATE_TEST_SUITE_P(manager, WmScreen, testing::ValuesIn(cells_of(#manager)), cell_name);
TAVI_FOR_EACH_WINDOW_MANAGER(TAVI_SCREENS_OF)
#undef TAVI_SCREENS_OF

// A busy machine: the manager's answers come later still, after the window
// shows, and the game starts as it would on an idle one.
using WmBusy = WmMatrix;

TEST_P(WmBusy, TheStartOnABusyMachineShowsAPresentationThatFits) {
  test::BusyLoops busy(40);
  pid_t pid = -1;
  const std::string window = OpenAtTitle(pid);
  ASSERT_FALSE(window.empty());
  Look(window, "start beside 40 busy loops");
  End(pid);
}

// A ctest entry per cell: the cells load the machine together, for as long
// as one does alone (tools/run-tests runs them apart from the others).
INSTANTIATE_TEST_SUITE_P(fluxbox_1024x600, WmBusy, testing::Values(WmCell{"fluxbox", 1024, 600}), cell_name);
INSTANTIATE_TEST_SUITE_P(fluxbox_1366x768, WmBusy, testing::Values(WmCell{"fluxbox", 1366, 768}), cell_name);
INSTANTIATE_TEST_SUITE_P(openbox_1280x720, WmBusy, testing::Values(WmCell{"openbox", 1280, 720}), cell_name);
INSTANTIATE_TEST_SUITE_P(twm_1280x720, WmBusy, testing::Values(WmCell{"twm", 1280, 720}), cell_name);
INSTANTIATE_TEST_SUITE_P(i3_1920x1080, WmBusy, testing::Values(WmCell{"i3", 1920, 1080}), cell_name);

// A manager that starts just after the game, while its window is being
// shown: the focus the game (or SDL) sets on a window not yet shown again
// is an X error, which must not end the game; the frame it brings is
// learnt late, and the window placed again.
class WmLate : public WmMatrix {
protected:
  WmLate() { manager_at_start = false; }
};

TEST_P(WmLate, AManagerStartingAfterTheGameLeavesItRunningAndWhole) {
  // The moment that hurts is narrow: a few starts, each with a new manager;
  // then a manager that comes to a game already at its title.
  for (int round = 1; round <= 6; ++round) {
    const bool at_title = round > 4;
    std::remove(trace.c_str());
    const pid_t pid = Start({kNoMovie});
    if (!at_title) StartManager();
    ASSERT_FALSE(HasFatalFailure());
    bool titled = false, ended = false;
    for (Timer t; !titled && !ended && t.Get() < kStep;)
      titled = WaitTrace("shot title", 50), ended = !titled && test::wait_exit(pid, 0) != -1;
    ASSERT_TRUE(titled) << "round " << round << (ended ? ": the game ended: " : ": no title: ")
                        << test::read_file(cwd + "/stderr.txt");
    if (at_title) StartManager();
    ASSERT_FALSE(HasFatalFailure());
    const std::string window = WindowOf(pid);
    ASSERT_FALSE(window.empty());
    // The frame the manager brings places the window again: whole, and
    // only as a window where a framed window fits.
    const Shown shown = Settled(window);
    EXPECT_NE(shown, Shown::kNone) << "round " << round << ": the window is gone";
    EXPECT_TRUE(Whole(window)) << "round " << round;
    if (shown == Shown::kWindow) {
      EXPECT_TRUE(Holds(1280, 720)) << "round " << round << ": the window does not fit";
    }
    End(pid);
    const pid_t manager = started.back();
    // fluxbox now and then hangs in its own exit (a futex): it is not
    // waited for long, nor left behind.
    kill(manager, SIGTERM);
    test::finish(manager, 10000);
    started.pop_back();
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, WmLate,
                         testing::Values(WmCell{"fluxbox", 1280, 720}, WmCell{"fluxbox", 1920, 1080},
                                         WmCell{"openbox", 1280, 720}, WmCell{"i3", 1280, 720}),
                         cell_name);

// Where no window fits, Alt+Return out of full screen still shows full
// screen; the player asked for a window, and that is what is stored for a
// next run on a larger screen.
using WmNoWindowFits = WmMatrix;

TEST_P(WmNoWindowFits, AltReturnStoresTheWindowAskedForNotTheFallback) {
  pid_t pid = -1;
  const std::string window = OpenAtTitle(pid);
  ASSERT_FALSE(window.empty());
  ASSERT_FALSE(AnyWindowFits());
  ASSERT_EQ(Settled(window), Shown::kFullScreen);
  Keys(window, "keydown Alt_L key Return keyup Alt_L");
  ASSERT_TRUE(WaitTrace("config saved", kStep)) << "Alt+Return stored nothing";
  EXPECT_EQ(Settled(window), Shown::kFullScreen);
  const std::string saved = LastTraceLine("config saved");
  EXPECT_EQ(saved.substr(saved.rfind(' ') + 1), "Screen=0") << saved;
  End(pid);
}

INSTANTIATE_TEST_SUITE_P(Cells, WmNoWindowFits, testing::Values(WmCell{"fluxbox", 1024, 600}), cell_name);

// i3 with its bar: i3bar is a dock with a strut along the bottom, and i3
// publishes no work area. The window lies whole above the bar, also where
// the manager's answers come late on a busy machine.
class WmI3Bar : public WmMatrix {
protected:
  WmI3Bar() { i3_bar = true; }
};

TEST_P(WmI3Bar, TheStartShowsThePresentationThatFitsAboveTheBar) {
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "beside 40 busy loops" : "idle");
    std::unique_ptr<test::BusyLoops> loops;
    if (busy) loops = std::make_unique<test::BusyLoops>(40);
    pid_t pid = -1;
    const std::string window = OpenAtTitle(pid);
    ASSERT_FALSE(window.empty());
    Look(window, busy ? "start beside 40 busy loops" : "start");
    End(pid);
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, WmI3Bar, testing::Values(WmCell{"i3", 1024, 600}, WmCell{"i3", 1366, 768}),
                         cell_name);

// The start places the window before it shows: from its showing on, its
// frame never lies above the usable area (a window placed without the frame
// and moved once the manager tells it shows its title bar off the screen
// first). openbox tells the frame as the window is made.
using WmFirstPlace = WmMatrix;

TEST_P(WmFirstPlace, TheWindowShowsWithItsTitleBarOnTheScreen) {
  Display* watch = XOpenDisplay(server->display().c_str());
  ASSERT_NE(watch, nullptr);
  XSelectInput(watch, DefaultRootWindow(watch), SubstructureNotifyMask);
  XSync(watch, False);
  pid_t pid = -1;
  const std::string window = OpenAtTitle(pid);
  ASSERT_FALSE(window.empty());
  Look(window, "start");
  const unsigned long top = x->TopLevel(std::stoul(window));
  const test::XBox usable = x->Usable();
  bool shown = false;
  std::string places;
  for (XSync(watch, False); XPending(watch);) {
    XEvent e;
    XNextEvent(watch, &e);
    if (e.type == MapNotify && e.xmap.window == top) shown = true;
    if (!shown || e.type != ConfigureNotify || e.xconfigure.window != top) continue;
    const XConfigureEvent& c = e.xconfigure;
    places += " (" + std::to_string(c.x) + "," + std::to_string(c.y) + ") " + std::to_string(c.width) + "x" +
              std::to_string(c.height);
    EXPECT_GE(c.y, usable.y) << "shown with its frame above the usable area; its places once shown:" << places;
  }
  XCloseDisplay(watch);
  End(pid);
}

INSTANTIATE_TEST_SUITE_P(Cells, WmFirstPlace,
                         testing::Values(WmCell{"openbox", 1024, 600}, WmCell{"openbox", 1280, 720}), cell_name);

}  // namespace
}  // namespace e2e
