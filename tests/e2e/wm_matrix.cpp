// The window-manager matrix's fixture (see wm_matrix.h).
#include "tests/e2e/wm_matrix.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "foundation/timer.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace e2e {

// Each manager is tried on four screen sizes, from smaller than the game's 1280x720 window to
// larger, one cell each.
std::vector<WmCell> cells_of(const std::string& manager) {
  std::vector<WmCell> cells;
  for (const auto& [w, h] : {std::pair{1024, 600}, {1280, 720}, {1366, 768}, {1920, 1080}})
    cells.push_back(WmCell{manager, w, h});
  return cells;
}

// Gives names such as "i3_1366x768", made of letters, digits and underscores only.
std::string cell_name(const testing::TestParamInfo<WmCell>& info) {
  return info.param.manager + "_" + std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

const char* shown_name(Shown shown) {
  switch (shown) {
    case Shown::kNone: return "nothing";
    case Shown::kWindow: return "the window";
    case Shown::kSmall: return "the small window";
    case Shown::kFullScreen: return "full screen";
    case Shown::kOther: return "a window of another size";
  }
  return "?";
}

// The label must agree with the numbers, or the result is kOther; for example "window" with small
// 1 gives kOther, while any nonzero screen with "fullscreen" counts as full screen whatever small
// holds.
Shown ScreenSaid::Says() const {
  if (label == "fullscreen" && screen != 0) return Shown::kFullScreen;
  if (label == "smallwindow" && screen == 0 && small != 0) return Shown::kSmall;
  if (label == "window" && screen == 0 && small == 0) return Shown::kWindow;
  return Shown::kOther;
}

// Taken in the constructor so the cell's screen size is already set when DemoGame::SetUp runs.
WmMatrix::WmMatrix() {
  screen_width = GetParam().width;
  screen_height = GetParam().height;
}

// The order matters: the base fixture brings up the server, the X connection needs its display,
// and the frame can only be measured once a manager runs; with manager_at_start false the test
// starts the manager itself.
void WmMatrix::SetUp() {
  DemoGame::SetUp();
  if (HasFatalFailure()) return;
  x = std::make_unique<test::XWindows>(server->display());
  ASSERT_TRUE(x->ok());
  if (!manager_at_start) return;
  StartManager();
  if (HasFatalFailure()) return;
  MeasureFrame();
}

void WmMatrix::TearDown() {
  x.reset();  // closed while its server is still there
  DemoGame::TearDown();
}

void WmMatrix::StartManager() {
  const std::string& name = GetParam().manager;
  // "none" leaves the screen without a manager; each started manager writes stdout and stderr to
  // wm.txt.
  if (name == "none") return;
  const std::string log = cwd + "/wm.txt";
  pid_t pid = -1;
  if (name == "twm") {
    // Placed where asked, not by the player's hand.
    test::write_file(cwd + "/twmrc", "RandomPlacement\nUsePPosition \"on\"\n");
    pid = test::spawn("/usr/bin/twm", {"-f", cwd + "/twmrc"}, {}, log, log);
  } else if (name == "openbox") {
    pid = test::spawn("/usr/bin/openbox", {"--sm-disable"}, {}, log, log);
  } else if (name == "fluxbox") {
    pid = test::spawn("/usr/bin/fluxbox", {}, {}, log, log);
  } else if (name == "i3") {
    test::write_file(cwd + "/i3.conf", std::string("# i3 config file (v4)\nfont pango:DejaVu Sans Mono 8\n") +
                                           (i3_bar ? "bar {\n}\n" : ""));
    pid = test::spawn("/usr/bin/i3", {"-c", cwd + "/i3.conf"}, {}, log, log);
  } else if (name == "matchbox") {
    pid = test::spawn("/usr/bin/matchbox-window-manager", {}, {}, log, log);
  }
  ASSERT_GT(pid, 0) << name << " did not start";
  started.push_back(pid);
  // twm is only required to take the screen, the others must also name themselves; the wait polls
  // every 20 ms, fails after kStep, and fails at once if the manager process has already exited.
  const bool named = name != "twm";
  for (Timer t; !x->ManagerRunning() || (named && !x->ManagerNamed());) {
    ASSERT_LT(t.Get(), kStep) << name << " did not take the screen: " << test::read_file(log);
    ASSERT_EQ(test::wait_exit(pid, 0), -1) << name << " ended: " << test::read_file(log);
    usleep(20000);
  }
  // The bar's strut: the usable area is known once it shows.
  for (Timer t; i3_bar && x->Usable() == x->Screen(); usleep(20000))
    ASSERT_LT(t.Get(), kStep) << "i3bar did not show: " << test::read_file(log);
}

// With no manager there is no frame, and manager_frame stays as it was.
void WmMatrix::MeasureFrame() {
  if (GetParam().manager == "none") return;
  // A window of a fixed size, as the game's: some managers leave such a
  // window's resize handles off.
  const unsigned long window = x->MakeFixedWindow(300, 200);
  // Framed once the manager has put it in a frame of its own and let it settle.
  test::XBox client, outer;
  // Polls every 50 ms for up to 5 s and stops once the window is reparented, viewable and both
  // boxes match the previous look; if time runs out the last boxes are used anyway.
  for (Timer t; t.Get() < 5000; usleep(50000)) {
    const unsigned long top = x->TopLevel(window);
    const test::XBox c = x->Client(window), o = x->Outer(top);
    if (top != window && x->Viewable(window) && c == client && o == outer) break;
    client = c, outer = o;
  }
  // For a client at 105,130 sized 300x200 inside an outer box at 100,100 sized 310x235, this gives
  // left 5, top 30, right 5, bottom 5.
  manager_frame.left = client.x - outer.x;
  manager_frame.top = client.y - outer.y;
  manager_frame.right = outer.x + outer.width - client.x - client.width;
  manager_frame.bottom = outer.y + outer.height - client.y - client.height;
  x->Destroy(window);
}

// A window exactly as wide as the usable area passes even if its side borders do not fit, but the
// height must always fit with the top and bottom borders added.
bool WmMatrix::Holds(int width, int height) const {
  const test::XBox usable = x->Usable();
  const Frame& f = manager_frame;
  return (width + f.left + f.right <= usable.width || width == usable.width) &&
         height + f.top + f.bottom <= usable.height;
}

std::string WmMatrix::OpenAtTitle(pid_t& pid) {
  // Removing the old trace makes WaitTrace see only this run's lines.
  std::remove(trace.c_str());
  pid = Start({kNoMovie});
  const std::string window = WindowOf(pid);
  EXPECT_TRUE(!window.empty() && WaitTrace("shot title", kStep)) << "no title";
  return window;
}

void WmMatrix::End(pid_t pid) {
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0) << test::read_file(cwd + "/stderr.txt");
}

// The checks run in order, so a 1280x720 window on a 1280x720 screen is reported as full screen;
// Look corrects that case.
Shown WmMatrix::ShownNow(const std::string& window) {
  const unsigned long id = std::stoul(window);
  if (!x->Viewable(id)) return Shown::kNone;
  const test::XBox c = x->Client(id);
  if (c == x->Screen()) return Shown::kFullScreen;
  if (c.width == 1280 && c.height == 720) return Shown::kWindow;
  if (c.width == 1024 && c.height == 576) return Shown::kSmall;
  return Shown::kOther;
}

Shown WmMatrix::Settled(const std::string& window) {
  const unsigned long id = std::stoul(window);
  test::XBox client, outer;
  int same = 0;
  // A window not yet whole may still be moved: a manager that tells its
  // frame only after mapping (fluxbox) gets the game's move late, and on a
  // busy machine later than three looks.
  constexpr uint32_t kLateMove = 30000;
  Timer t;
  // Stops after three identical looks 100 ms apart, the first look counting as one, but keeps
  // looking for up to kLateMove while the window is not yet whole; kStep bounds it in every case.
  for (; (same < 3 || (!Whole(window) && t.Get() < kLateMove)) && t.Get() < kStep; usleep(100000)) {
    const test::XBox c = x->Client(id), o = x->Outer(x->TopLevel(id));
    same = c == client && o == outer ? same + 1 : 1;
    client = c, outer = o;
  }
  EXPECT_GE(same, 3) << "the window kept moving (placed again and again?): " << client.width << "x" << client.height
                     << "+" << client.x << "+" << client.y;
  return ShownNow(window);
}

// Full screen passes at once; otherwise the frame must lie within the usable area vertically, and
// horizontally it must either lie within it or the client must span the usable width from its left
// edge.
testing::AssertionResult WmMatrix::Whole(const std::string& window) {
  const unsigned long id = std::stoul(window);
  const test::XBox c = x->Client(id), screen = x->Screen();
  if (c == screen) return testing::AssertionSuccess();
  const test::XBox o = x->Outer(x->TopLevel(id)), u = x->Usable();
  const bool across = c.width == u.width && c.x == u.x;
  if ((across || (o.x >= u.x && o.x + o.width <= u.x + u.width)) && o.y >= u.y && o.y + o.height <= u.y + u.height)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the window " << c.width << "x" << c.height << "+" << c.x << "+" << c.y
                                     << " with its frame " << o.width << "x" << o.height << "+" << o.x << "+" << o.y
                                     << " is not whole on the usable area " << u.width << "x" << u.height << "+"
                                     << u.x << "+" << u.y;
}

testing::AssertionResult WmMatrix::InFrontWithKeyboard(const std::string& window) {
  const unsigned long id = std::stoul(window);
  const unsigned long top = x->TopLevel(id);
  const test::XBox c = x->Client(id);
  // The window must be the topmost one at its own centre, not merely mapped.
  const unsigned long front = x->TopmostAt(c.x + c.width / 2, c.y + c.height / 2);
  if (front != top) return testing::AssertionFailure() << "another window (" << front << ") is in front";
  // The focus may lag the window's own change a moment.
  unsigned long keys = x->KeyboardTopLevel();
  for (Timer t; keys != top && t.Get() < 5000; keys = x->KeyboardTopLevel()) usleep(50000);
  if (keys != top) return testing::AssertionFailure() << "another window (" << keys << ") has the keyboard";
  return testing::AssertionSuccess();
}

ScreenSaid WmMatrix::LastScreen() const {
  ScreenSaid said;
  char label[64] = "";
  // The label is kept only if all three fields parse; %63s keeps it within the buffer.
  if (std::sscanf(LastTraceLine("screen ").c_str(), "screen %d small %d label %63s", &said.screen, &said.small,
                  label) == 3)
    said.label = label;
  return said;
}

Shown WmMatrix::Look(const std::string& window, const std::string& step) {
  SCOPED_TRACE(step);
  // Settling comes first, so the trace line read next describes the window as it now stands.
  Shown shown = Settled(window);
  const ScreenSaid said = LastScreen();
  // matchbox gives every window the usable area, whatever size it asks for:
  // the window shown stands for the one the settings name.
  if (shown == Shown::kOther && GetParam().manager == "matchbox" &&
      (said.Says() == Shown::kWindow || said.Says() == Shown::kSmall))
    shown = said.Says();
  // Without a frame, the window on a screen of its own size covers it as
  // full screen does: the player sees the same.
  if (shown == Shown::kFullScreen && x->Screen() == (test::XBox{0, 0, 1280, 720}) && said.Says() == Shown::kWindow)
    shown = Shown::kWindow;
  // Printed to stderr so each step's outcome appears in the test log even when it passes.
  std::fprintf(stderr, "%s: %s\n", step.c_str(), shown_name(shown));
  // The game's own frame, where it shows one, over the probe's: a manager
  // may frame the game's window otherwise.
  if ((shown == Shown::kWindow || shown == Shown::kSmall) && GetParam().manager != "none") {
    const unsigned long id = std::stoul(window);
    const test::XBox c = x->Client(id), o = x->Outer(x->TopLevel(id));
    // Measured from the game's own window, so the Holds checks below use the frame this manager
    // actually gives it.
    manager_frame = Frame{c.x - o.x, o.x + o.width - c.x - c.width, c.y - o.y, o.y + o.height - c.y - c.height};
  }
  EXPECT_TRUE(shown == Shown::kWindow || shown == Shown::kSmall || shown == Shown::kFullScreen)
      << step << ": " << shown_name(shown);
  // matchbox sizes windows itself, so a window it enlarged is not checked against the usable area.
  const bool sized_by_manager = GetParam().manager == "matchbox";
  if (shown == Shown::kWindow && !sized_by_manager) {
    EXPECT_TRUE(Holds(1280, 720)) << step << ": the window shows where it does not fit";
  }
  if (shown == Shown::kSmall && !sized_by_manager) {
    EXPECT_TRUE(Holds(1024, 576)) << step << ": the small window shows where it does not fit";
  }
  EXPECT_TRUE(Whole(window)) << step;
  EXPECT_TRUE(InFrontWithKeyboard(window)) << step;
  // Names are compared, not enum values, so a mismatch prints readable words.
  EXPECT_EQ(shown_name(said.Says()), std::string(shown_name(shown)))
      << step << ": the settings say screen " << said.screen << " small " << said.small << " \"" << said.label << "\"";
  return shown;
}

void WmMatrix::ClickPicture(const std::string& window, int px, int py) {
  const test::XBox c = x->Client(std::stoul(window));
  // Full screen letter-boxes the picture; a window shows it from its corner,
  // reduced in the small one (a window the manager made larger, as matchbox
  // does, shows it so too).
  int w = 1280, h = 720, left = 0, top = 0;
  // Full screen fits a 1280x720 picture inside the screen, centred: on 1024x600, w = min(1024,
  // 1066) = 1024 and h = min(600, 576) = 576, so left 0 and top 12, and the picture point 640,360
  // is clicked at 512,300.
  if (c == x->Screen()) {
    w = std::min(c.width, c.height * 1280 / 720), h = std::min(c.height, c.width * 720 / 1280);
    left = (c.width - w) / 2, top = (c.height - h) / 2;
  } else if (LastScreen().Says() == Shown::kSmall) {
    // The small window scales the picture to 1024x576 from its corner, so a point at 1280,720
    // becomes 1024,576.
    w = 1024, h = 576;
  }
  Xdotool("mousemove --window " + window + " " + std::to_string(left + px * w / 1280) + " " +
          std::to_string(top + py * h / 720) + " click 1");
}

void WmMatrix::Keys(const std::string& window, const std::string& keys) {
  const test::XBox c = x->Client(std::stoul(window));
  // The pointer is moved to the window's centre first, then the given xdotool words follow in the
  // same command.
  Xdotool("mousemove --window " + window + " " + std::to_string(c.width / 2) + " " + std::to_string(c.height / 2) +
          " " + keys);
}

void WmMatrix::OpenSettings(const std::string& window, int round) {
  int px = 0, py = 0;
  // The CONFIG spot comes from the game's own trace in picture coordinates, and ClickPicture maps
  // it to where it shows.
  ASSERT_EQ(std::sscanf(TraceLine("spot config ").c_str(), "spot config %d %d", &px, &py), 2);
  ClickPicture(window, px, py);
  ASSERT_TRUE(WaitCount("menu ready config", round, kStep)) << "the click on CONFIG was not where it shows";
}

void WmMatrix::ChooseItem(const std::string& window, int n, int round) {
  int px = 0, py = 0;
  // The trailing space keeps "item 1 " from matching an "item 10" line; the last such line is
  // used, so the position is the one currently shown.
  const std::string item = "item " + std::to_string(n) + " ";
  ASSERT_EQ(std::sscanf(LastTraceLine(item).c_str(), (item + "%d %d").c_str(), &px, &py), 2);
  ClickPicture(window, px, py);
  ASSERT_TRUE(WaitCount("menu ready config", round, kStep)) << "the click on item " << n << " was not where it shows";
}

}  // namespace e2e
