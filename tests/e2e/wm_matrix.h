// The sample game under each window manager on each screen size, driven
// with real input (xdotool through XTEST, to the window that has the
// keyboard), and what a player sees after each step: the window whole on the
// usable area with its frame, or the whole screen; the settings' Screen
// label and Config beside it (the game's own trace); which window is in
// front and which has the keyboard. A test file of its own derives from
// WmMatrix and instantiates it over the cells it needs.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/demo_game.h"
#include "tests/support/x_windows.h"

namespace e2e {

// "none" for no window manager.
struct WmCell {
  std::string manager;
  int width, height;
};

inline void PrintTo(const WmCell& cell, std::ostream* os) {
  *os << cell.manager << " " << cell.width << "x" << cell.height;
}

// One manager on every screen (a suite instantiated per manager is a ctest
// entry of its own, so managers run side by side, each cell on an X server
// of its own).
std::vector<WmCell> cells_of(const std::string& manager);
std::string cell_name(const testing::TestParamInfo<WmCell>& info);

// The presentation the X server shows.
enum class Shown { kNone, kWindow, kSmall, kFullScreen, kOther };
const char* shown_name(Shown shown);

// What the settings say: the last "screen S small M label L" line of the trace.
struct ScreenSaid {
  int screen = -1, small = -1;
  std::string label;
  Shown Says() const;
};

class WmMatrix : public DemoGame, public testing::WithParamInterface<WmCell> {
protected:
  WmMatrix();
  void SetUp() override;
  void TearDown() override;

  // The frame the manager puts around a window: a probe window's (shown and
  // closed at the start), then the game's own once it shows one; all 0
  // without a manager.
  struct Frame {
    int left = 0, right = 0, top = 0, bottom = 0;
  };
  Frame manager_frame;
  // Whether the usable area holds a window of that client size with the
  // manager's frame (its side edges may be off where it spans the width).
  bool Holds(int width, int height) const;
  bool AnyWindowFits() const { return Holds(1024, 576); }

  // Starts the game without its movie and waits for its title; its window
  // (decimal id), "" when none shows.
  std::string OpenAtTitle(pid_t& pid);
  // Ends the game as a close signal does; it exits cleanly.
  void End(pid_t pid);

  // What shows of the window now, and once the window has stopped changing
  // (the same three looks in a row, and a manager's late move done).
  Shown ShownNow(const std::string& window);
  Shown Settled(const std::string& window);
  // Whether the window and its frame lie whole on the usable area, or the
  // window covers the screen; the failure says where it lies.
  testing::AssertionResult Whole(const std::string& window);
  // Whether the window's frame is the topmost window over its middle and the
  // window has the keyboard.
  testing::AssertionResult InFrontWithKeyboard(const std::string& window);
  // All of the above for one step of a player: the window shows a
  // presentation the usable area holds, whole, in front with the keyboard,
  // and the settings say what shows. The presentation.
  Shown Look(const std::string& window, const std::string& step);

  ScreenSaid LastScreen() const;

  // Real input: the pointer to the point (x, y) of the 1280x720 picture
  // where it shows now, and a click there.
  void ClickPicture(const std::string& window, int x, int y);
  // Keys typed with the pointer over the window (xdotool's key commands,
  // "keydown Alt_L key Return keyup Alt_L").
  void Keys(const std::string& window, const std::string& keys);
  // Opens the title's settings (the round-th time they open).
  void OpenSettings(const std::string& window, int round);
  // Chooses item n of the open menu with a click; waits until the menu is
  // ready again (its round-th time).
  void ChooseItem(const std::string& window, int n, int round);

  std::unique_ptr<test::XWindows> x;
  static constexpr uint32_t kStep = 120000;  // one step of the game, generously

  // False: SetUp starts no manager; the test starts it when it likes.
  bool manager_at_start = true;
  // i3 with its bar (a dock along the bottom), as its own default setup has it.
  bool i3_bar = false;
  // Starts the cell's manager and waits until it has taken the screen; then
  // measures its frame.
  void StartManager();
  void MeasureFrame();
};

}  // namespace e2e
