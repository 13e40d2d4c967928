// Full screen and the keyboard under every window manager a player may have
// (none, twm, openbox, fluxbox, i3, matchbox) on screens of two sizes, with
// real input through xdotool: the switch to another program and back, and
// the sample game's export (the real zenity) with its questions. Each step
// checks which window is in front, which has the keyboard, and that the game
// is full screen again after.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/timer.h"
#include "platform/geometry.h"
#include "tests/e2e/demo_game.h"
#include "tests/support/process.h"
#include "tests/support/x_windows.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A guard against a hang, not a measure: one step of the game or of a
// window manager on a busy machine (beside the busy-machine cells of the
// matrix, which spin for up to a minute).
constexpr uint32_t kStep = 120000;

// One row: a window manager ("" for none) on one screen. Each row has an X
// server of its own, so rows run side by side (a ctest entry per manager).
struct Cell {
  std::string manager;
  int width, height;
};

void PrintTo(const Cell& cell, std::ostream* os) {
  *os << (cell.manager.empty() ? "none" : cell.manager) << " " << cell.width << "x" << cell.height;
}

// The story: full screen by Alt+Return (each press says what shows: a
// screen where the framed window does not fit starts in full screen, and
// the first press leaves it), a key after the switch round, then three
// exports in a row.
const char kStory[] =
    ".system boot.nut\n"
    ".system\n"
    "Trace(\"ready\");\n"
    "do {\n"
    "  while (wait(-1) && event() != ID_SCREEN) {}\n"
    "  Trace(\"pressed, screen \" + Config.Screen);\n"
    "} while (Config.Screen == 0);\n"
    "Trace(\"full screen\");\n"
    "while (wait(-1) && event() != ID_OK) {}\n"
    "for (local round = 1; round <= 3; ++round) {\n"
    "  Trace(\"export \" + round);\n"
    "  ExportSave();\n"
    "}\n"
    "Trace(\"exports done\");\n"
    "while (wait(-1)) {}\n"
    ".end\n";

// The story of the key rows: each full-screen toggle counted.
const char kToggleStory[] =
    ".system boot.nut\n"
    ".system\n"
    "Trace(\"ready\");\n"
    "local n = 0;\n"
    "while (wait(-1)) if (event() == ID_SCREEN) Trace(\"toggle \" + (++n));\n"
    ".end\n";

class WindowManagers : public DemoGame, public testing::WithParamInterface<Cell> {
protected:
  WindowManagers() {
    screen_width = GetParam().width;
    screen_height = GetParam().height;
  }

  // Starts the window manager ("": none) and another program's window
  // (framed, where there is a manager), then the game.
  void Open(const std::string& name, const char* story = kStory) {
    manager_name = name;
    if (!name.empty()) {
      std::vector<std::string> args;
      if (name == "openbox") args = {"--sm-disable"};
      if (name == "twm") {
        // Windows placed where they ask to be, not by the player's hand.
        test::write_file(cwd + "/twmrc", "RandomPlacement\nUsePPosition \"on\"\n");
        args = {"-f", cwd + "/twmrc"};
      }
      if (name == "i3") {
        test::write_file(cwd + "/i3config", i3_config);
        args = {"-c", cwd + "/i3config"};
      }
      program = "/usr/bin/" + (name == "matchbox" ? std::string("matchbox-window-manager") : name);
      manager_args = args;
      manager = test::spawn(program, args, {}, cwd + "/manager.txt", cwd + "/manager.txt");
      ASSERT_GT(manager, 0) << name << " did not start (tools/packages.txt)";
      started.push_back(manager);
    }
    other_pid = test::spawn("/usr/bin/xmessage", {"-geometry", "300x100+100+100", "another program"}, {},
                            cwd + "/xmessage.txt", cwd + "/xmessage.txt");
    ASSERT_GT(other_pid, 0);
    started.push_back(other_pid);
    // xdotool's search ends on an X error where a window it looks at goes
    // away meanwhile (a manager's own windows): looked for again.
    for (Timer t; other.empty() && t.Get() < kStep; usleep(100000))
      other = test::output_of("xdotool search --classname xmessage 2>/dev/null | head -1");
    ASSERT_FALSE(other.empty()) << "no other program";
    Timer unframed;
    for (Timer t; !name.empty() && Parent(other) == Root(); usleep(50000)) {
      // openbox, started on a busy machine, sometimes never takes a window
      // mapped as it starts: it is shown to it again.
      if (unframed.Get() > 5000) {
        Xdotool("windowunmap --sync " + other + " windowmap " + other);
        unframed.Reset();
      }
      ASSERT_LT(t.Get(), kStep) << name << " never framed a window: " << test::read_file(cwd + "/manager.txt")
                                << "\n  the windows: " << test::output_of("xwininfo -root -tree 2>&1 | head -40")
                                << "\n  the other program's: " << test::output_of("xprop -id " + other + " 2>&1");
      // A manager that found the last row's still holding the screen gave up: again.
      if (WaitExit(manager, 1) != -1) {
        manager = test::spawn(program, manager_args, {}, cwd + "/manager.txt", cwd + "/manager.txt");
        started.push_back(manager);
      }
    }
    const std::string docs = cwd + "/docs";
    fs::remove_all(docs);  // the last row's exports
    fs::create_directories(docs);
    test::write_file(cwd + "/home/config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + docs + "\"\n");
    saved = docs + "/name.sav";
    test::write_file(game + "/script/start.txt", story);
    // Each manager's rows start from the settings a new player has: the
    // last row's full screen is not this row's start.
    fs::remove_all(game + "/save");
    std::remove(trace.c_str());
    pid = Start({kNoMovie});
    window = WindowOf(pid);
    ASSERT_FALSE(window.empty()) << "no window";
    ASSERT_TRUE(WaitTrace("ready", kStep));
  }
  void Close() {
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, kStep), 0);
    // fluxbox now and then hangs in its own exit (a futex): it is not
    // waited for long, and the end of the test kills it.
    for (pid_t p : {other_pid, manager})
      if (p > 0) {
        kill(p, SIGTERM);
        WaitExit(p, 10000);
      }
  }

  std::string Root() const {
    const std::string info = test::output_of("xwininfo -root");
    const size_t at = info.find("Window id: ");
    return at == std::string::npos ? "" : std::to_string(std::stoul(info.substr(at + 11), nullptr, 16));
  }
  // The window's parent (decimal, as xdotool names windows); "" when gone.
  std::string Parent(const std::string& w) const {
    // xwininfo given no window (0) waits for a click on one: the root's parent is none.
    if (w.empty() || w == "0") return "";
    const std::string info = test::output_of("xwininfo -children -id " + w + " 2>/dev/null");
    const size_t at = info.find("Parent window id: ");
    const std::string up =
        at == std::string::npos ? "" : std::to_string(std::stoul(info.substr(at + 18), nullptr, 16));
    return up == "0" ? "" : up;
  }
  // The root's child that holds the window (its frame, or itself).
  std::string TopLevel(std::string w) const {
    const std::string root = Root();
    for (std::string up = Parent(w); !up.empty() && up != root; up = Parent(w)) w = up;
    return w;
  }
  // The root's children from the top of the stack down, as xwininfo lists them.
  std::vector<std::string> Stack() const {
    std::vector<std::string> stack;
    std::istringstream lines(test::output_of("xwininfo -root -children"));
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find("0x");
      if (line.rfind("     0x", 0) == 0 && at != std::string::npos)
        stack.push_back(std::to_string(std::stoul(line.substr(at), nullptr, 16)));
    }
    return stack;
  }
  // Mapped, viewable and not iconified.
  bool Shown(const std::string& w) const {
    return test::output_of("xwininfo -id " + w + " 2>/dev/null").find("Map State: IsViewable") != std::string::npos &&
           test::output_of("xprop -id " + w + " WM_STATE 2>/dev/null").find("Iconic") == std::string::npos;
  }
  // Shown, and above the game where the game shows over it.
  bool InFront(const std::string& w) const {
    if (!Shown(w)) return false;
    if (w == window || !Shown(window)) return true;
    const Rect a = client_area(w), b = client_area(window);
    if (a.left >= b.left + b.width || b.left >= a.left + a.width || a.top >= b.top + b.height ||
        b.top >= a.top + a.height)
      return true;
    const std::vector<std::string> stack = Stack();
    const auto at = [&](const std::string& x) { return std::find(stack.begin(), stack.end(), TopLevel(x)) - stack.begin(); };
    return at(w) < at(window);
  }
  // Whether the keys typed now go to the window: the focus is in it, or the
  // focus follows the pointer and the pointer is over it.
  bool HasKeyboard(const std::string& w) const {
    std::string focus = test::output_of("xdotool getwindowfocus 2>/dev/null");
    if (focus.empty() || focus == "1" || focus == Root()) {
      const std::string at = test::output_of("xdotool getmouselocation --shell 2>/dev/null | sed -n 's/^WINDOW=//p'");
      return !at.empty() && TopLevel(at) == TopLevel(w);
    }
    for (const std::string root = Root(); !focus.empty() && focus != root; focus = Parent(focus))
      if (focus == w) return true;
    return false;
  }
  // For a failure: the game's last trace lines and who has the keyboard.
  std::string Context() const {
    const std::vector<std::string> lines = Trace();
    std::string context = "\n  trace:";
    for (size_t i = lines.size() > 6 ? lines.size() - 6 : 0; i < lines.size(); ++i) context += " | " + lines[i];
    return context + "\n  focus " + test::output_of("xdotool getwindowfocus 2>&1") + ", the game " + window +
           (FullScreen() ? " (full screen)" : " (not full screen)");
  }
  // Waits (within a step) until the condition holds; whether it did.
  bool Until(const std::function<bool()>& holds) const {
    for (Timer t; t.Get() < kStep; usleep(100000))
      if (holds()) return true;
    return holds();
  }
  bool FullScreen() const { return client_area(window) == Rect{0, 0, screen_width, screen_height}; }
  // The game back as it was: full screen, in front, with the keyboard.
  void ExpectGameBack(const std::string& after) {
    EXPECT_TRUE(Until([&] { return FullScreen() && InFront(window) && HasKeyboard(window); }))
        << "after " << after << ": full screen " << FullScreen() << ", in front " << InFront(window)
        << ", keyboard " << HasKeyboard(window);
  }

  // A player's switch to the other program: Alt+Tab where the manager has
  // it; else the other program making itself active through the manager;
  // under twm, whose keyboard follows the pointer, the pointer moved onto
  // it, raised; without a manager, the program raising and focusing itself.
  void SwitchTo(const std::string& w) {
    if (manager_name == "openbox" || manager_name == "fluxbox") Xdotool("keydown Alt_L key Tab keyup Alt_L");
    else if (manager_name == "i3" || manager_name == "matchbox") Xdotool("windowactivate " + w);
    else {
      // (twm focuses the window the pointer enters.)
      if (manager_name == "twm") Xdotool("mousemove --window " + w + " 40 40");
      Xdotool("windowraise " + w + " windowfocus " + w);
    }
  }

  // The export's dialog now up (the last one gone), once it exists: a
  // manager may keep it unmapped. "" when none comes.
  std::string Dialog() const {
    std::string found;
    Until([&] {
      found = test::output_of("xdotool search --name 'Export a save$' 2>/dev/null | tail -1");
      return !found.empty();
    });
    return found;
  }
  // A dialog above the full-screen game with the keyboard; then the keys
  // typed into it (forced in where it lacks the keyboard, so the round
  // goes on), and the dialog gone.
  void Answer(const std::string& what, const std::vector<std::string>& keys) {
    SCOPED_TRACE(what);
    const std::string dialog = Dialog();
    ASSERT_FALSE(dialog.empty()) << "no dialog";
    const bool front = Until([&] { return InFront(dialog); });
    EXPECT_TRUE(front) << "the dialog is not in front of the game (shown " << Shown(dialog) << ")";
    const bool keyboard = front && Until([&] { return HasKeyboard(dialog); });
    EXPECT_TRUE(keyboard) << "the dialog has not the keyboard" << Context();
    if (!keyboard) Xdotool("windowfocus " + dialog);
    for (const std::string& k : keys) Xdotool(k);
    EXPECT_TRUE(Until([&] { return Parent(dialog).empty(); })) << "the dialog stayed" << Context();
  }

  std::string i3_config = "# nothing but the defaults\n";
  std::string manager_name, program, window, other, saved;
  std::vector<std::string> manager_args;
  pid_t pid = -1, manager = -1, other_pid = -1;
};

TEST_P(WindowManagers, FullScreenLeavesTheOtherProgramInFrontAndItsOwnDialogsTakeTheKeyboard) {
  if (test::output_of("command -v zenity").empty()) GTEST_SKIP() << "no zenity";
  {
    const std::string name = GetParam().manager;
    Open(name);
    if (HasFatalFailure()) return;
    // Full screen as a player takes it: a click, then Alt+Return (again
    // where the first left the full screen the game started in).
    Xdotool("mousemove --window " + window + " 40 40 click 1");
    for (int press = 1; press == 1 || (press == 2 && LastTraceLine("pressed") == "pressed, screen 0"); ++press) {
      // The pointer over the window as it shows now (twm's keyboard follows it).
      Xdotool("mousemove --window " + window + " 40 40 keydown Alt_L key Return keyup Alt_L");
      ASSERT_TRUE(WaitCount("pressed", press, kStep)) << "Alt+Return " << press << " did not reach the game"
                                                      << Context();
    }
    ASSERT_TRUE(WaitTrace("full screen", kStep)) << "two presses of Alt+Return did not reach full screen" << Context();
    ExpectGameBack("Alt+Return");

    // To the other program and back. i3 has no switch: it keeps a
    // full-screen window over its workspace, whatever has the focus.
    if (name != "i3") {
      SwitchTo(other);
      EXPECT_TRUE(Until([&] { return HasKeyboard(other) && InFront(other); }))
          << "switched away: the other program has the keyboard " << HasKeyboard(other) << ", in front "
          << InFront(other) << Context() << ", the other " << other;
      SwitchTo(window);
      ExpectGameBack("the switch back");
    }

    // The export: a new name; the same name (the engine's question, No,
    // the chooser again, cancelled); the name typed with its ".sav" (the
    // game's own question, "no" lit).
    Xdotool("key Return");
    ASSERT_TRUE(WaitTrace("export 1", kStep)) << Context();
    Answer("the chooser", {"key ctrl+a", "type name", "key Return"});
    ASSERT_TRUE(WaitTrace("exported ", kStep)) << Context();
    EXPECT_EQ(LastTraceLine("exported "), "exported true");
    ExpectGameBack("the chooser");
    ASSERT_TRUE(WaitTrace("export 2", kStep)) << Context();
    Answer("the chooser again", {"key ctrl+a", "type name", "key Return"});
    Answer("the engine's question", {"key Return"});
    Answer("the chooser after no", {"key Escape"});
    ASSERT_TRUE(WaitTrace("export 3", kStep)) << Context();
    ExpectGameBack("the cancelled chooser");
    test::write_file(saved, "kept");
    Answer("the chooser for the game's question", {"type name.sav", "key Return"});
    ASSERT_TRUE(WaitTrace("menu ready confirm_overwrite", kStep)) << Context();
    ExpectGameBack("the chooser before the game's question");
    // Return answers the lit item; an Escape after it, where none is lit, no.
    Xdotool("key Return");
    Xdotool("key Escape");
    ASSERT_TRUE(WaitTrace("menu confirm_overwrite -> ", kStep)) << Context();
    EXPECT_EQ(TraceLine("menu confirm_overwrite -> "), "menu confirm_overwrite -> 2") << "Return did not answer no";
    EXPECT_EQ(test::read_file(saved), "kept");
    ASSERT_TRUE(WaitTrace("exports done", kStep)) << Context();
    ExpectGameBack("the exports");
    for (const std::string& line : LogLines()) ADD_FAILURE() << "ERROR.txt: " << line;
    Close();
  }
}

// Alt+Return as fast players type it: Alt let go before Return, Return
// held until the keyboard repeats it, pressed twice under one Alt. Each
// press toggles once, and the next press finds the game as the last one
// left it.
TEST_P(WindowManagers, AltReturnTogglesOnceAtEachPressWhateverTheReleaseOrder) {
  // On the smaller screen a framed window does not fit and a window of its
  // size shows whole: what shows after each press is told apart here.
  if (screen_height < 1080) GTEST_SKIP() << "the rows run on the larger screen";
  struct Row {
    const char* what;
    const char* keys;
    int toggles;
  };
  const Row rows[] = {
      {"Return let go first", "keydown Alt_L keydown Return keyup Return keyup Alt_L", 1},
      {"Alt let go first", "keydown Alt_L keydown Return keyup Alt_L keyup Return", 1},
      {"Return held until it repeats", "keydown Alt_L keydown Return sleep 2 keyup Return keyup Alt_L", 1},
      {"Return held, Alt let go first", "keydown Alt_L keydown Return sleep 1 keyup Alt_L sleep 0.5 keyup Return", 1},
      {"two presses under one Alt hold", "keydown Alt_L key Return sleep 0.1 key Return keyup Alt_L", 2},
  };
  const std::string name = GetParam().manager;
  if (name != "" && name != "openbox" && name != "fluxbox") GTEST_SKIP() << "rows of no manager, openbox and fluxbox";
  {
    SCOPED_TRACE(name.empty() ? "no window manager" : name);
    Open(name, kToggleStory);
    if (HasFatalFailure()) return;
    Xdotool("mousemove --window " + window + " 40 40 click 1");
    if (name.empty()) Xdotool("windowfocus " + window);
    int toggles = 0;
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      Xdotool(row.keys);
      toggles += row.toggles;
      EXPECT_TRUE(WaitCount("toggle ", toggles, kStep)) << "no toggle" << Context();
      EXPECT_TRUE(Until([&] { return FullScreen() == (toggles % 2 == 1); })) << "full screen " << FullScreen();
    }
    // One more press: a toggle too many above comes before its count.
    Xdotool("keydown Alt_L key Return keyup Alt_L");
    ASSERT_TRUE(WaitCount("toggle ", toggles + 1, kStep)) << Context();
    EXPECT_EQ(Count("toggle "), toggles + 1) << "a press toggled more than once" << Context();
    for (const std::string& line : LogLines()) ADD_FAILURE() << "ERROR.txt: " << line;
    Close();
  }
}

// Away, back and away again at a quick player's pace (Alt+Tab 0.15 s
// apart): the window system merges a loss of the keyboard with the gain
// that follows it closely, and the full-screen game must still give way.
TEST_P(WindowManagers, AQuickAltTabAwayBackAndAwayLeavesTheOtherProgramInFront) {
  if (screen_height < 1080) GTEST_SKIP() << "the rows run on the larger screen";
  const std::string name = GetParam().manager;
  if (name != "openbox" && name != "fluxbox") GTEST_SKIP() << "rows of openbox and fluxbox";
  {
    SCOPED_TRACE(name);
    Open(name, kToggleStory);
    if (HasFatalFailure()) return;
    Xdotool("mousemove --window " + window + " 40 40 click 1 keydown Alt_L key Return keyup Alt_L");
    ASSERT_TRUE(WaitTrace("toggle 1", kStep));
    ExpectGameBack("Alt+Return");
    const std::string tab = "keydown Alt_L key Tab keyup Alt_L";
    Xdotool(tab + " sleep 0.15 " + tab + " sleep 0.15 " + tab);
    EXPECT_TRUE(Until([&] { return HasKeyboard(other) && InFront(other); }))
        << "the other program has the keyboard " << HasKeyboard(other) << ", in front " << InFront(other)
        << Context() << ", the other " << other;
    SwitchTo(window);
    ExpectGameBack("the quick switches");
    for (const std::string& line : LogLines()) ADD_FAILURE() << "ERROR.txt: " << line;
    Close();
  }
}

// Both screens of one manager ("none": the empty name).
std::vector<Cell> rows(std::string manager) {
  if (manager == "none") manager.clear();
  return {{manager, 1280, 720}, {manager, 1920, 1080}};
}

std::string row_name(const testing::TestParamInfo<Cell>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

#define TAVI_ROWS_OF(manager) \
  INSTANTIATE_TEST_SUITE_P(manager, WindowManagers, testing::ValuesIn(rows(#manager)), row_name);
TAVI_FOR_EACH_WINDOW_MANAGER(TAVI_ROWS_OF)
#undef TAVI_ROWS_OF

// i3 with its bar on a screen smaller than the chooser's own size, the game
// full screen: each chooser opens whole on the usable area (above the bar)
// and has the keyboard soon after its window exists (i3 keeps it unmapped
// until the game gives way). The watch looks every round, where it looked
// twice a second after the first 1.5 s.
using I3Chooser = WindowManagers;

TEST_P(I3Chooser, EachChooserOpensWholeAboveTheBarWithTheKeyboard) {
  if (test::output_of("command -v zenity").empty()) GTEST_SKIP() << "no zenity";
  i3_config = "# i3 config file (v4)\nfont pango:DejaVu Sans Mono 8\nbar {\n}\n";
  Open("i3");
  if (HasFatalFailure()) return;
  test::XWindows x(server->display());
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(Until([&] { return !(x.Usable() == x.Screen()); })) << "i3bar did not show";
  // Full screen by Alt+Return; where the start's fit gave full screen, the
  // first press left it: once more.
  Xdotool("mousemove --window " + window + " 40 40 click 1");
  for (int press = 1; press == 1 || (press == 2 && LastTraceLine("pressed") == "pressed, screen 0"); ++press) {
    Xdotool("mousemove --window " + window + " 40 40 keydown Alt_L key Return keyup Alt_L");
    ASSERT_TRUE(WaitCount("pressed", press, kStep)) << "Alt+Return " << press << " did not reach the game";
  }
  ASSERT_TRUE(WaitTrace("full screen", kStep)) << Context();
  ExpectGameBack("Alt+Return");
  Xdotool("key Return");
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("chooser " + std::to_string(round));
    ASSERT_TRUE(WaitTrace("export " + std::to_string(round), kStep)) << Context();
    const std::string dialog = Dialog();
    ASSERT_FALSE(dialog.empty()) << "no dialog";
    Timer exists;
    const bool keyboard = Until([&] { return HasKeyboard(dialog); });
    const uint32_t late = exists.Get();
    EXPECT_TRUE(keyboard) << "the chooser has not the keyboard" << Context();
    // A figure, not a bound: it came 1.8-5.2 s late when the watch looked
    // twice a second; a busy machine stretches it either way.
    std::fprintf(stderr, "chooser %d: the keyboard %u ms after its window was made\n", round, late);
    // Whole with its frame on the usable area once it has settled.
    const unsigned long id = std::stoul(dialog);
    test::XBox outer;
    for (Timer t; t.Get() < kStep && !(outer == x.Outer(x.TopLevel(id))); usleep(200000))
      outer = x.Outer(x.TopLevel(id));
    const test::XBox u = x.Usable();
    EXPECT_TRUE(outer.x >= u.x && outer.y >= u.y && outer.x + outer.width <= u.x + u.width &&
                outer.y + outer.height <= u.y + u.height)
        << "the chooser with its frame " << outer.width << "x" << outer.height << "+" << outer.x << "+" << outer.y
        << " is not whole on the usable area " << u.width << "x" << u.height << "+" << u.x << "+" << u.y;
    if (!keyboard) Xdotool("windowfocus " + dialog);
    Xdotool("key Escape");
    EXPECT_TRUE(Until([&] { return Parent(dialog).empty(); })) << "the chooser stayed" << Context();
  }
  ASSERT_TRUE(WaitTrace("exports done", kStep)) << Context();
  ExpectGameBack("the choosers");
  Close();
}

INSTANTIATE_TEST_SUITE_P(i3, I3Chooser, testing::Values(Cell{"i3", 1280, 720}, Cell{"i3", 1024, 600}), row_name);

}  // namespace
}  // namespace e2e
