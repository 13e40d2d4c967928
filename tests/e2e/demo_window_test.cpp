// The game's window as a player meets it: the first timed wait of a story,
// screens smaller than the window, and input to the window while a save
// dialog covers it. Real input through xdotool, openbox where a window
// manager's frame matters.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
  std::vector<std::string> LogLinesWith(const std::string& text) const {
    std::vector<std::string> found;
    for (const std::string& line : LogLines())
      if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
  }
};

// A story whose first statement waits 2 s: the window's own first messages
// (its paint, its place, the focus openbox gives it) do not end the wait,
// with or without a window manager.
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
  for (const bool manager : {false, true}) {
    SCOPED_TRACE(manager ? "openbox" : "no window manager");
    if (manager) StartOpenbox();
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
    EXPECT_EQ(LogLinesWith("small 1024x576 window").size(), 1u);
  } else {
    EXPECT_EQ(WaitClient(window, {0, 0, screen.width, screen.height}), (Rect{0, 0, screen.width, screen.height}));
    EXPECT_EQ(LogLinesWith("full screen").size(), 1u);
  }
  EXPECT_EQ(LogLines().size(), 1u) << "one line says why";
  // The settings stored say what the player sees.
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(TraceLine("spot config ").c_str(), "spot config %d %d", &x, &y), 2);
  // The title's CONFIG where it shows: scaled into the small window, or into
  // the letterbox of the full screen.
  const Rect shown = screen.shown;
  const int sx = shown.left + x * shown.width / 1280, sy = shown.top + y * shown.height / 720;
  Xdotool("mousemove --window " + window + " " + std::to_string(sx) + " " + std::to_string(sy) + " click 1");
  ASSERT_TRUE(WaitTrace("menu ready config", kWindowStep)) << "the click on CONFIG was not where it shows";
  Xdotool("key --window " + window + " Escape");
  ASSERT_TRUE(WaitTrace("config saved", kWindowStep));
  const std::string saved = TraceLine("config saved");
  EXPECT_NE(saved.find(screen.small_window ? "Screen=0" : "Screen=2"), std::string::npos) << saved;
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kWindowStep), 0);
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

  std::remove(trace.c_str());
  pid = Start({kNoMovie});
  window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(WaitTrace("shot title", kWindowStep));
  const Rect again = Client(window);
  EXPECT_EQ(again.width, 1024) << "the small window was not kept";
  EXPECT_EQ(again.height, 576);
  for (const std::string& line : LogLines()) ADD_FAILURE() << "ERROR.txt: " << line;
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kWindowStep), 0);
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

}  // namespace
}  // namespace e2e
