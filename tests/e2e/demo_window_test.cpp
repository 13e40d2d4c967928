// The game's window as a player meets it: the first timed wait of a story,
// screens smaller than the window, and input to the window while a save
// dialog covers it. Real input through xdotool, openbox where a window
// manager's frame matters.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/timer.h"
#include "platform/geometry.h"
#include "tests/e2e/demo_game.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWindowStep = 120000;  // one step of the game, generously

// A story's own trace line, written the way the sample game writes its.
const char kTraceFunction[] =
    "function Trace(line) {\n"
    "  local f = file(getenv(\"TAVI_DEMO_TRACE\"), \"ab\");\n"
    "  foreach (c in line + \"\\n\") f.writen(c, 'c');\n"
    "}\n";

class DemoWindow : public DemoGame {
protected:
  // Starts openbox and waits until it manages the screen.
  void StartOpenbox() {
    started.push_back(test::spawn("/usr/bin/openbox", {"--sm-disable"}, {}, cwd + "/openbox.txt", cwd + "/openbox.txt"));
    for (Timer t; test::output_of("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") == std::string::npos;) {
      ASSERT_LT(t.Get(), kWindowStep) << "openbox did not start";
      usleep(50000);
    }
  }
  // Starts openbox or twm (the dialogs placed where they ask to be, not by
  // the player's hand); -1 for "", no window manager; 0 when it failed.
  pid_t StartManager(const std::string& manager) {
    if (manager.empty()) return -1;
    if (manager == "openbox") {
      StartOpenbox();
      return HasFatalFailure() ? 0 : started.back();
    }
    test::write_file(cwd + "/twmrc", "RandomPlacement\nUsePPosition \"on\"\n");
    const pid_t wm = test::spawn("/usr/bin/twm", {"-f", cwd + "/twmrc"}, {}, cwd + "/wm.txt", cwd + "/wm.txt");
    if (wm > 0) started.push_back(wm);
    return wm > 0 ? wm : 0;
  }
  void StopManager(pid_t wm) {
    if (wm <= 0) return;
    kill(wm, SIGTERM);
    WaitExit(wm, kWindowStep);
  }
  // The client area on the screen, as the X server has it.
  Rect Client(const std::string& window) const { return client_area(window); }
  // The client area once it is as wanted (within a step), or as it is then.
  Rect WaitClient(const std::string& window, const Rect& wanted) const {
    Rect now = Client(window);
    for (Timer t; now != wanted && t.Get() < kWindowStep; now = Client(window)) usleep(50000);
    return now;
  }
  // The frame the window manager put around the window.
  WindowFrame FrameOf(const std::string& window) const {
    WindowFrame f{-1, -1, -1, -1};
    const std::string extents = test::output_of("xprop -id " + window + " _NET_FRAME_EXTENTS");
    const size_t at = extents.find("= ");
    if (at != std::string::npos)
      std::sscanf(extents.c_str() + at + 2, "%d, %d, %d, %d", &f.left, &f.right, &f.top, &f.bottom);
    return f;
  }
  // Clicks the point (x, y) of the 1280x720 picture where it shows now: in
  // the window, scaled into the small one, or into full screen's letterbox.
  void ClickPicture(const std::string& window, int x, int y) const {
    const Rect c = Client(window);
    const int w = std::min(c.width, c.height * 1280 / 720), h = std::min(c.height, c.width * 720 / 1280);
    const int left = (c.width - w) / 2, top = (c.height - h) / 2;
    Xdotool("mousemove --window " + window + " " + std::to_string(left + x * w / 1280) + " " +
            std::to_string(top + y * h / 720) + " click 1");
  }
  // Opens the title's settings (after its "shot title").
  void OpenSettings(const std::string& window, int round) {
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(TraceLine("spot config ").c_str(), "spot config %d %d", &x, &y), 2);
    ClickPicture(window, x, y);
    ASSERT_TRUE(WaitCount("menu ready config", round, kWindowStep)) << "the click on CONFIG was not where it shows";
  }
  // Starts the game without its movie and waits for its title; its window,
  // "" when none shows.
  std::string OpenAtTitle(pid_t& pid) {
    std::remove(trace.c_str());
    pid = Start({kNoMovie});
    const std::string window = WindowOf(pid);
    EXPECT_TRUE(!window.empty() && WaitTrace("shot title", kWindowStep)) << "no title";
    return window;
  }
  // Ends the game as a close signal does; it exits cleanly.
  void End(pid_t pid) {
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, kWindowStep), 0);
  }
  // Mapped and not iconified: a window manager keeps WM_STATE, and hides
  // an iconified window by unmapping it.
  bool Shown(const std::string& window) const {
    return test::output_of("xwininfo -id " + window).find("Map State: IsViewable") != std::string::npos &&
           test::output_of("xprop -id " + window + " WM_STATE").find("Iconic") == std::string::npos;
  }
  std::vector<std::string> LogLinesWith(const std::string& text) const {
    std::vector<std::string> found;
    for (const std::string& line : LogLines())
      if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
  }
};

// A story whose first statement waits 2 s: the window's own first messages
// (its paint, its place, the focus openbox gives it, the full screen it
// takes under a still pointer where fluxbox tells its frame only once it
// shows) do not end the wait, with or without a window manager.
TEST_F(DemoWindow, AStorysFirstTimedWaitLastsItsTime) {
  clock_rate = 1;
  test::write_file(game + "/script/start.txt",
                   ".system\n"
                   "local t = Timer();\n"
                   "wait(2000);\n"
                   "local waited = t.Get();\n" + std::string(kTraceFunction) +
                   "Trace(\"waited \" + waited);\n"
                   ".end\n"
                   ".quit\n");
  pid_t openbox = -1;
  for (const std::string manager : {"", "openbox", "fluxbox"}) {
    SCOPED_TRACE(manager.empty() ? "no window manager" : manager);
    if (manager == "openbox") {
      StartOpenbox();
      openbox = started.back();
    }
    if (manager == "fluxbox") {
      kill(openbox, SIGTERM);
      test::finish(openbox, 10000);
      started.push_back(test::spawn("/usr/bin/fluxbox", {}, {}, cwd + "/fluxbox.txt", cwd + "/fluxbox.txt"));
      // openbox leaves its mark on the root behind, and fluxbox's check
      // window may get the same number: its name tells them apart.
      const std::string name = "xprop -id $(xprop -root _NET_SUPPORTING_WM_CHECK | sed 's/.* //') _NET_WM_NAME";
      for (Timer t; test::output_of(name + " 2>/dev/null").find("Fluxbox") == std::string::npos;) {
        ASSERT_LT(t.Get(), kWindowStep) << "fluxbox did not start";
        usleep(50000);
      }
    }
    for (int run = 0; run < 2; ++run) {
      std::remove(trace.c_str());
      const pid_t pid = Start();
      ASSERT_TRUE(WaitTrace("waited ", kWindowStep));
      EXPECT_EQ(WaitExit(pid, kWindowStep), 0);
      int waited = -1;
      ASSERT_EQ(std::sscanf(TraceLine("waited ").c_str(), "waited %d", &waited), 1);
      EXPECT_GE(waited, 2000) << "wait(2000) as the first statement ended early";
    }
  }
}

// Screens smaller than the window under openbox: the game starts in the
// largest presentation the screen holds with the window's frame, says so in
// one log line, and takes clicks where the player sees the picture.
struct SmallScreen {
  int width, height;
  bool small_window;  // else full screen
  Rect shown;         // where the picture shows on the screen
};

class DemoSmallScreen : public DemoWindow, public testing::WithParamInterface<SmallScreen> {
protected:
  DemoSmallScreen() {
    screen_width = GetParam().width;
    screen_height = GetParam().height;
  }
};

TEST_P(DemoSmallScreen, TheGameStartsInTheLargestPresentationThatFits) {
  const SmallScreen screen = GetParam();
  StartOpenbox();
  const pid_t pid = Start({kNoMovie});
  const std::string window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(WaitTrace("shot title", kWindowStep));
  if (screen.small_window) {
    const Rect client = Client(window);
    EXPECT_EQ(client.width, 1024);
    EXPECT_EQ(client.height, 576);
    const WindowFrame frame = FrameOf(window);
    ASSERT_GE(frame.top, 0) << "no frame";
    // The title bar, its buttons and the bottom edge on the screen.
    EXPECT_GE(client.left, 0);
    EXPECT_LE(client.left + client.width, screen.width) << "the frame's buttons are off the screen";
    EXPECT_GE(client.top - frame.top, 0) << "the title bar is off the screen's top";
    EXPECT_LE(client.top + client.height + frame.bottom, screen.height);
  } else {
    EXPECT_EQ(WaitClient(window, {0, 0, screen.width, screen.height}), (Rect{0, 0, screen.width, screen.height}));
  }
  // A fit is no fault of the game: not in its error log; said once on stderr.
  for (const std::string& line : LogLines()) ADD_FAILURE() << "ERROR.txt: " << line;
  const std::string said = test::read_file(cwd + "/stderr.txt");
  const std::string why = screen.small_window ? "small 1024x576 window" : "full screen";
  EXPECT_NE(said.find(why), std::string::npos) << said;
  EXPECT_EQ(said.find(why), said.rfind(why)) << said;
  // The title's CONFIG where it shows: scaled into the small window, or into
  // the letterbox of the full screen.
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(TraceLine("spot config ").c_str(), "spot config %d %d", &x, &y), 2);
  const Rect shown = screen.shown;
  const int sx = shown.left + x * shown.width / 1280, sy = shown.top + y * shown.height / 720;
  Xdotool("mousemove --window " + window + " " + std::to_string(sx) + " " + std::to_string(sy) + " click 1");
  ASSERT_TRUE(WaitTrace("menu ready config", kWindowStep)) << "the click on CONFIG was not where it shows";
  Xdotool("key --window " + window + " Escape");
  ASSERT_TRUE(WaitTrace("config saved", kWindowStep));
  // The settings stored are the player's, not the screen's fit.
  const std::string saved = TraceLine("config saved");
  EXPECT_NE(saved.find("Screen=0"), std::string::npos) << saved;
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kWindowStep), 0);
}

// The settings' Screen item, chosen three times, goes round what the screen
// holds: full screen and the small window, or full screen alone; each time
// the settings say what shows.
TEST_P(DemoSmallScreen, TheScreenItemReachesEveryPresentationThatFits) {
  const SmallScreen screen = GetParam();
  StartOpenbox();
  pid_t pid = -1;
  const std::string window = OpenAtTitle(pid);
  ASSERT_FALSE(window.empty());
  OpenSettings(window, 1);
  const Rect whole{0, 0, screen.width, screen.height};
  const Rect fitted = screen.small_window ? Client(window) : whole;
  const struct {
    const char* chosen;
    Rect shows;
  } fits[] = {{"screen 2 small 0 label fullscreen", whole},
               {"screen 0 small 1 label smallwindow", fitted},
               {"screen 2 small 0 label fullscreen", whole}},
    full_only[] = {{"screen 2 small 0 label fullscreen", whole},
                   {"screen 2 small 0 label fullscreen", whole},
                   {"screen 2 small 0 label fullscreen", whole}};
  const auto& rounds = screen.small_window ? fits : full_only;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(rounds[round - 1].chosen);
    int ix = 0, iy = 0;
    ASSERT_EQ(std::sscanf(LastTraceLine("item 2 ").c_str(), "item 2 %d %d", &ix, &iy), 2);
    ClickPicture(window, ix, iy);
    ASSERT_TRUE(WaitCount("menu ready config", round + 1, kWindowStep));
    EXPECT_EQ(LastTraceLine("screen "), rounds[round - 1].chosen) << "the settings do not say what shows";
    EXPECT_EQ(WaitClient(window, rounds[round - 1].shows), rounds[round - 1].shows);
  }
  Xdotool("key --window " + window + " Escape");
  ASSERT_TRUE(WaitTrace("config saved", kWindowStep));
  End(pid);
}

INSTANTIATE_TEST_SUITE_P(Screens, DemoSmallScreen,
                         testing::Values(SmallScreen{1024, 768, true, {0, 0, 1024, 576}},
                                         SmallScreen{1024, 600, true, {0, 0, 1024, 576}},
                                         SmallScreen{1024, 580, false, {0, 2, 1024, 576}}),
                         [](const testing::TestParamInfo<SmallScreen>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

class DemoLargeScreen : public DemoWindow {
protected:
  DemoLargeScreen() { screen_width = 1920, screen_height = 1080; }
};

// The settings offer the small window; chosen, it is the window the next
// run opens with, on a screen that holds the full-size one too.
TEST_F(DemoLargeScreen, TheSettingsOfferTheSmallWindowAndTheNextRunKeepsIt) {
  StartOpenbox();
  pid_t pid = Start({kNoMovie});
  std::string window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(WaitTrace("shot title", kWindowStep));
  ASSERT_EQ(Client(window).width, 1280);
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(TraceLine("spot config ").c_str(), "spot config %d %d", &x, &y), 2);
  Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  // The screen item twice: full screen, then the small window.
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(WaitCount("menu ready config", round, kWindowStep));
    int ix = 0, iy = 0;
    ASSERT_EQ(std::sscanf(LastTraceLine("item 2 ").c_str(), "item 2 %d %d", &ix, &iy), 2);
    // Full screen letter-boxes 1280x720 into 1920x1080: points scale by 1.5.
    if (round == 2) ix = ix * 3 / 2, iy = iy * 3 / 2;
    Xdotool("mousemove --window " + window + " " + std::to_string(ix) + " " + std::to_string(iy) + " click 1");
  }
  ASSERT_TRUE(WaitTrace("screen 0 small 1", kWindowStep));
  Rect small = Client(window);
  for (Timer t; small.width != 1024 && t.Get() < kWindowStep; small = Client(window)) usleep(50000);
  EXPECT_EQ(small.width, 1024);
  EXPECT_EQ(small.height, 576);
  ASSERT_TRUE(WaitCount("menu ready config", 3, kWindowStep));
  Xdotool("key --window " + window + " Escape");
  ASSERT_TRUE(WaitTrace("config saved", kWindowStep));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kWindowStep), 0);

  window = OpenAtTitle(pid);
  ASSERT_FALSE(window.empty());
  const Rect again = Client(window);
  EXPECT_EQ(again.width, 1024) << "the small window was not kept";
  EXPECT_EQ(again.height, 576);
  for (const std::string& line : LogLines()) ADD_FAILURE() << "ERROR.txt: " << line;
  End(pid);
}

// A run on a small screen, then one on a large screen, the same player: the
// small screen's fit was for its run, and the large screen opens the
// 1280x720 window the player's settings ask for.
TEST_F(DemoLargeScreen, ASmallScreensFitIsNotKeptForTheNextRun) {
  std::unique_ptr<test::Xvfb> large = std::move(server);
  server = std::make_unique<test::Xvfb>("1024x600x24");
  ASSERT_TRUE(server->running());
  setenv("DISPLAY", server->display().c_str(), 1);
  StartOpenbox();
  pid_t pid = -1;
  std::string window = OpenAtTitle(pid);
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(Client(window).width, 1024);
  // The settings opened and closed: what they hold is written.
  OpenSettings(window, 1);
  Xdotool("key --window " + window + " Escape");
  ASSERT_TRUE(WaitTrace("config saved", kWindowStep));
  End(pid);

  server = std::move(large);
  setenv("DISPLAY", server->display().c_str(), 1);
  StartOpenbox();
  window = OpenAtTitle(pid);
  ASSERT_FALSE(window.empty());
  const Rect client = Client(window);
  EXPECT_EQ(client.width, 1280) << "the small screen's window was kept";
  EXPECT_EQ(client.height, 720);
  End(pid);
}

// The window manager is asked for its frame once, as the window is made,
// and only one that names itself: openbox; not twm, which says nothing of
// frames, nor the X server alone.
TEST_F(DemoLargeScreen, OnlyAWindowManagerThatNamesItselfIsAskedForTheFrame) {
  for (const std::string manager : {"", "twm", "openbox"}) {
    SCOPED_TRACE(manager.empty() ? "no window manager" : manager);
    const pid_t wm = StartManager(manager);
    ASSERT_NE(wm, 0) << manager << " did not start";
    // The requests go to the root window, where xev sees them too.
    const std::string requests = cwd + "/requests.txt";
    std::remove(requests.c_str());
    const pid_t watch = test::spawn("/usr/bin/xev", {"-root", "-event", "substructure"}, {}, requests, requests);
    ASSERT_GT(watch, 0);
    started.push_back(watch);
    // Listening once it sees a window of another program made.
    for (Timer t; test::read_file(requests).find("CreateNotify") == std::string::npos;) {
      ASSERT_LT(t.Get(), kWindowStep) << "xev sees nothing";
      const pid_t other = test::spawn("/usr/bin/xmessage", {"another program"}, {}, "", "");
      for (Timer shown; test::read_file(requests).find("CreateNotify") == std::string::npos && shown.Get() < 2000;)
        usleep(50000);
      kill(other, SIGTERM);
      WaitExit(other, kWindowStep);
    }
    pid_t pid = -1;
    ASSERT_FALSE(OpenAtTitle(pid).empty());
    End(pid);
    kill(watch, SIGTERM);
    WaitExit(watch, kWindowStep);
    const std::string seen = test::read_file(requests);
    size_t asked = 0;
    for (size_t at = seen.find("(_NET_REQUEST_FRAME_EXTENTS)"); at != std::string::npos;
         at = seen.find("(_NET_REQUEST_FRAME_EXTENTS)", at + 1))
      ++asked;
    EXPECT_EQ(asked, manager == "openbox" ? 1u : 0u);
    StopManager(wm);
  }
}

// A click on the game window while the save dialog (the real zenity) is up
// is not the game's: after Cancel, the first input the story sees is the
// key pressed after the dialog, not the click.
TEST_F(DemoLargeScreen, AClickUnderAnOpenSaveDialogIsDropped) {
  if (test::output_of("command -v zenity").empty()) GTEST_SKIP() << "no zenity";
  StartOpenbox();
  test::write_file(game + "/script/start.txt",
                   ".system\n" + std::string(kTraceFunction) +
                   "Trace(\"dialog open\");\n"
                   "::chosen <- SaveDialog(\"export\", \"a.sav\");\n"
                   "Trace(\"dialog closed\");\n"
                   "while (wait(-1)) {\n"
                   "  local code = event();\n"
                   "  if (code != 0 && code != ID_DRAG) { Trace(\"input \" + code); break; }\n"
                   "}\n"
                   ".end\n"
                   ".wait 60000\n");
  const pid_t pid = Start();
  const std::string window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  const std::string dialog =
      test::output_of("timeout 120 xdotool search --sync --onlyvisible --name '^export$' | head -1");
  ASSERT_FALSE(dialog.empty()) << "no dialog";
  // A corner of the game window that the dialog leaves uncovered.
  Xdotool("mousemove --window " + window + " 12 12 click 1");
  Xdotool("windowactivate --sync " + dialog + " key Escape");
  ASSERT_TRUE(WaitTrace("dialog closed", kWindowStep));
  Xdotool("windowactivate --sync " + window + " key space");
  ASSERT_TRUE(WaitTrace("input ", kWindowStep));
  EXPECT_EQ(TraceLine("input "), "input " + std::to_string(0xFF04)) << "the click under the dialog acted after it";
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kWindowStep), 0);
}

// The export dialog (the real zenity) proposes the game's name with its
// ".sav", the part before it lit: a name typed with its own ".sav" is saved
// under that name, not with a second ".sav". The dialog asked about the
// name it gave back, so the game asks before writing over that one.
TEST_F(DemoWindow, AnExportNamedWithItsExtensionIsSavedUnderThatName) {
  if (test::output_of("command -v zenity").empty()) GTEST_SKIP() << "no zenity";
  StartOpenbox();
  const std::string docs = cwd + "/docs";
  fs::create_directories(docs);
  test::write_file(cwd + "/home/config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + docs + "\"\n");
  test::write_file(game + "/script/start.txt", ".system boot.nut\n.system\nExportSave();\nExportSave();\n.end\n.quit\n");
  const pid_t pid = Start({kNoMovie});
  const std::string window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  auto type_into_dialog = [&](const std::string& name) {
    const std::string dialog =
        test::output_of("timeout 120 xdotool search --sync --onlyvisible --name 'Export a save$' | head -1");
    ASSERT_FALSE(dialog.empty()) << "no dialog";
    Xdotool("windowactivate --sync " + dialog + " type " + name);
    Xdotool("key Return");
  };
  type_into_dialog("name.sav");
  ASSERT_TRUE(WaitTrace("exported ", kWindowStep));
  EXPECT_EQ(TraceLine("exported "), "exported true");
  ASSERT_TRUE(fs::exists(docs + "/name.sav")) << TraceLine("export '");
  EXPECT_FALSE(fs::exists(docs + "/name.sav.sav"));
  EXPECT_NE(test::read_file(docs + "/name.sav").find("IEND"), std::string::npos) << "not a save";

  // Again: the game asks, and No leaves the file as it was.
  test::write_file(docs + "/name.sav", "kept");
  ASSERT_TRUE(WaitTrace("notice gone saved", kWindowStep));
  type_into_dialog("name.sav");
  ASSERT_TRUE(WaitTrace("menu ready confirm_overwrite", kWindowStep)) << "the game did not ask";
  Xdotool("key --window " + window + " Escape");
  EXPECT_EQ(WaitExit(pid, kWindowStep), 0);
  EXPECT_EQ(test::read_file(docs + "/name.sav"), "kept");
  EXPECT_EQ(Count("exported "), 1);
  EXPECT_FALSE(fs::exists(docs + "/name.sav.sav"));
  for (const std::string& line : LogLines()) ADD_FAILURE() << "ERROR.txt: " << line;
}

// Full screen, the save dialog (the real zenity) over the game: the game
// stays on the screen around the dialog and is there as it was after Cancel,
// under openbox, twm and no window manager, also when something iconified
// it meanwhile. A window manager that iconifies the game unmaps it.
TEST_F(DemoLargeScreen, AFullScreenGameStaysShownUnderAndAfterASaveDialog) {
  if (test::output_of("command -v zenity").empty()) GTEST_SKIP() << "no zenity";
  test::write_file(game + "/script/start.txt",
                   ".system\n" + std::string(kTraceFunction) +
                   "local s = Screen();\n"
                   "s.Fill(0xFFC03020);\n"
                   "s.Update();\n"
                   "Trace(\"ready\");\n"
                   "while (wait(-1) && event() != ID_SCREEN) {}\n"
                   "s.Fill(0xFFC03020);\n"
                   "s.Update();\n"
                   "for (local round = 1; round <= 2; ++round) {\n"
                   "  Trace(\"dialog open \" + round);\n"
                   "  ::chosen <- SaveDialog(\"export\", \"a.sav\");\n"
                   "  s.Fill(0xFFC03020);\n"
                   "  s.Update();\n"
                   "  Trace(\"dialog closed \" + round);\n"
                   "}\n"
                   "while (wait(-1)) {}\n"
                   ".end\n");
  // The game's red in a strip of the screen: the whole width, or beside the
  // dialog (and its frame) on its wider side.
  Rect strip{0, 0, 1920, 1080};
  const auto game_shows = [&strip](const Image& s) {
    return mean_channel(s, strip.left, strip.top, strip.width, strip.height, 2) > 150;
  };
  for (const std::string manager : {"openbox", "twm", ""}) {
    SCOPED_TRACE(manager.empty() ? "no window manager" : manager);
    const pid_t wm = StartManager(manager);
    ASSERT_NE(wm, 0) << manager << " did not start";
    std::remove(trace.c_str());
    const pid_t pid = Start({kNoMovie});
    const std::string window = WindowOf(pid);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitTrace("ready", kWindowStep));
    // Full screen as a player takes it: Alt+Return over the window.
    Xdotool("mousemove --window " + window + " 40 40 click 1 keydown Alt_L key Return keyup Alt_L");
    ASSERT_EQ(WaitClient(window, {0, 0, 1920, 1080}), (Rect{0, 0, 1920, 1080})) << "not full screen";
    ASSERT_TRUE(WaitTrace("dialog open 1", kWindowStep));
    const std::string dialog =
        test::output_of("timeout 120 xdotool search --sync --onlyvisible --name '^export$' | head -1");
    ASSERT_FALSE(dialog.empty()) << "no dialog";
    // The dialog takes the focus, as a player's click gives it.
    Xdotool("mousemove --window " + dialog + " 20 20 click 1");
    Xdotool("windowfocus --sync " + dialog);
    const Rect d = client_area(dialog);
    const int right = 1920 - (d.left + d.width) - 40, left = d.left - 40;
    strip = right >= left ? Rect{1920 - right, 0, right, 1080} : Rect{0, 0, left, 1080};
    ASSERT_GT(strip.width, 40) << "the dialog covers the screen";
    EXPECT_TRUE(game_shows(SettledScreen(game_shows, 20000))) << "the game left the screen under the dialog";
    EXPECT_TRUE(Shown(window));
    Xdotool("windowfocus --sync " + dialog + " key Escape");
    ASSERT_TRUE(WaitTrace("dialog closed 1", kWindowStep));
    strip = Rect{0, 0, 1920, 1080};
    EXPECT_TRUE(game_shows(SettledScreen(game_shows, 20000))) << "the game stayed off the screen after Cancel";
    EXPECT_TRUE(Shown(window));
    EXPECT_EQ(Client(window), (Rect{0, 0, 1920, 1080})) << "not full screen after the dialog";
    // The second dialog ended by its program's end, the game iconified
    // meanwhile as from a taskbar: the dialog's end brings it back.
    ASSERT_TRUE(WaitTrace("dialog open 2", kWindowStep));
    const std::string second =
        test::output_of("timeout 120 xdotool search --sync --onlyvisible --name '^export$' | head -1");
    ASSERT_FALSE(second.empty()) << "no second dialog";
    const pid_t helper = std::atoi(test::output_of("xdotool getwindowpid " + second).c_str());
    ASSERT_GT(helper, 0);
    // twm leaves a full-screen window as it is.
    if (manager == "openbox") {
      Xdotool("windowminimize " + window);
      for (Timer t; Shown(window) && t.Get() < kWindowStep;) usleep(50000);
      ASSERT_FALSE(Shown(window)) << "not iconified";
    }
    kill(helper, SIGTERM);
    ASSERT_TRUE(WaitTrace("dialog closed 2", kWindowStep));
    EXPECT_TRUE(game_shows(SettledScreen(game_shows, 20000))) << "the game stayed off the screen after its dialog";
    EXPECT_TRUE(Shown(window));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, kWindowStep), 0);
    StopManager(wm);
  }
}

}  // namespace
}  // namespace e2e
