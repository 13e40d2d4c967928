// GameWindowI, the main window: input codes, full screen and painting.
#include "shell/game_window.h"

#include "foundation/error.h"
#include "foundation/run_failure.h"
#include "foundation/text.h"
#include "platform/window_system.h"
#include "shell/closing.h"
#include "shell/game_config.h"
#include "shell/interaction.h"
#include "shell/shell_parts.h"

namespace {

enum Modifier : uint32_t { kNone = 0, kAlt = 1, kCtrl = 2, kShift = 4 };

struct Accelerator {
  uint32_t key;
  uint32_t modifiers;
  int32_t code;
};

// Entries without modifiers apply only with Shift, Ctrl and Alt all up, so
// Ctrl+Return gives nothing and Alt+F4 reaches the window manager's close.
const Accelerator kAccelerators[] = {
    {VK_MENU, kAlt, 0},        {VK_LEFT, kNone, ID_LEFT},   {VK_RIGHT, kNone, ID_RIGHT},
    {VK_DOWN, kNone, ID_DOWN}, {VK_UP, kNone, ID_UP},       {VK_PRIOR, kNone, ID_BACK},
    {VK_NEXT, kNone, ID_NEXT}, {VK_SPACE, kNone, ID_SPACE}, {VK_RETURN, kNone, ID_OK},
    {VK_ESCAPE, kNone, ID_CANCEL}, {VK_TAB, kNone, ID_HIDE}, {VK_INSERT, kNone, ID_QSAVE},
    {VK_DELETE, kNone, ID_QLOAD},  {VK_HOME, kNone, ID_SAVE}, {VK_END, kNone, ID_LOAD},
};

uint32_t modifier_of(uintptr_t key) {
  switch (key) {
    case VK_MENU: return kAlt;
    case VK_CONTROL: return kCtrl;
    case VK_SHIFT: return kShift;
  }
  return 0;
}

int32_t accelerator_code(uint32_t key, uint32_t modifiers, bool& found) {
  found = true;
  for (const Accelerator& entry : kAccelerators)
    if (entry.key == key && entry.modifiers == modifiers) return entry.code;
  if (key >= VK_F1 && key <= VK_F12 && modifiers == kNone)
    return ID_FUNC1 + static_cast<int32_t>(key - VK_F1);
  found = false;
  return 0;
}

int32_t screen_setting(const GameWindowI& w) { return w.IsFullScreen() ? (w.IsDesktopMode() ? 2 : 1) : 0; }

// Out of full screen, the window the screen holds; the game stores the
// player's new Screen.
void toggle_full_screen(GameWindowI& w, bool on) {
  const int32_t asked = on ? (w.IsDesktopMode() ? 2 : 1) : 0;
  w.ShowFitted(asked, w.IsSmall() && !w.SmallForFit());
  // The game stores what the player asked (a window, where only full screen
  // fits this screen, is the choice for a larger one); Config then says
  // what shows.
  set_shell_config("Screen", asked);
  if (screen_setting(w) != asked) assign_shell_config("Screen", screen_setting(w));
  post_input_code(ID_SCREEN);
}

}  // namespace

void GameWindowI::Create() {
  accelerators_ = true;
  Option option;
  option.style = kWindowedStyle;
  option.Adjust(1280, 720);
  option.Center();
  Window::Create(option);
  if (!handle || !window_system()) return;
  StartFitted();
  window_system()->Show(handle, true);
}

void GameWindowI::StartFitted() {
  const WindowFit fit = Fit();
  small_for_fit_ = fit == WindowFit::kSmall;
  if (fit == WindowFit::kWindow) {
    KeepOnScreen();
    return;
  }
  SayFit(fit);
  if (fit == WindowFit::kSmall) {
    SetSmall(true);
    CentreOnScreen();
  } else {
    SetDesktopMode(true);
    SetFullScreen(true);
  }
}

void GameWindowI::SayFit(WindowFit fit) {
  const Rect usable = window_system()->UsableArea();
  const WindowFrame frame = LastFrame();
  // Not a fault of the game, so not in its error log; a player who wonders
  // why the window is not the usual one may read it on the terminal.
  say_on_stderr(strformat("the screen (%dx%d usable, frame %d+%d x %d+%d) does not hold the 1280x720 window; %s",
                            usable.width, usable.height, frame.left, frame.right, frame.top, frame.bottom,
                            fit == WindowFit::kSmall ? "the small 1024x576 window" : "full screen"));
}

void GameWindowI::ShowFitted(int32_t screen, bool small) {
  const bool asked_small = small;
  bool full = screen == 1 || screen == 2, desktop = screen == 2;
  if (!full) {
    const WindowFit largest = LargestWindow();
    if (largest == WindowFit::kFullScreen) {
      full = desktop = true, small = false;
    } else if (!small && largest == WindowFit::kSmall) {
      const bool up_from_small = asked_ && IsSmall() && !IsFullScreen();
      const bool fitted_full = !asked_ && Fit() == WindowFit::kFullScreen;
      if (up_from_small || fitted_full) full = desktop = true;
      else small = true;
    }
  }
  asked_ = true;
  if (full != IsFullScreen() || small != IsSmall()) start_shows_ = false;
  Apply(full, desktop, small);
  small_for_fit_ = IsSmall() && !asked_small;
}

void GameWindowI::Apply(bool full, bool desktop, bool small) {
  // Each switch goes through the window and asks the window manager for a
  // size and a place, which some managers refuse (SDL then waits for it).
  if (full != IsFullScreen() || small != IsSmall()) {
    SetSmall(small);
    SetDesktopMode(desktop);
    SetFullScreen(full);
  } else {
    SetDesktopMode(desktop);
  }
  KeepOnScreen();
  assign_shell_config("Screen", screen_setting(*this));
  assign_shell_config("Small", IsSmall() ? 1 : 0);
}

void GameWindowI::Refit() {
  if (IsFullScreen()) return;
  // Still the start's presentation: the start's fit, judged again.
  if (start_shows_) {
    const WindowFit fit = Fit();
    if (fit == WindowFit::kFullScreen) {
      SayFit(fit);
      Apply(true, true, false);
      return;
    }
    if (fit == WindowFit::kSmall && !IsSmall()) {
      SayFit(fit);
      Apply(false, IsDesktopMode(), true);
      small_for_fit_ = true;
      return;
    }
  }
  switch (LargestWindow()) {
    case WindowFit::kWindow: KeepOnScreen(); return;
    case WindowFit::kSmall:
      if (IsSmall()) {
        KeepOnScreen();
      } else {
        Apply(false, IsDesktopMode(), true);
        small_for_fit_ = true;
      }
      return;
    case WindowFit::kFullScreen: Apply(true, true, false); return;
  }
}

void GameWindowI::TrackModifiers(const Message& message) {
  const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
  const bool up = message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
  if (down && modifier_of(message.wparam) == kCtrl && !(modifiers_ & kCtrl)) ++ctrl_presses_;
  if (down) modifiers_ |= modifier_of(message.wparam);
  if (up) modifiers_ &= ~modifier_of(message.wparam);
  // Keys released in another window never reach this one.
  if (message.message == WM_ACTIVATE && low_word(message.wparam) == WA_INACTIVE) modifiers_ = 0;
}

bool GameWindowI::TranslateAccelerator(const Message& message) {
  if (!handle || !accelerators_ || message.window != handle) return false;
  TrackModifiers(message);
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  // The modifiers as they were when the key went down, not as they are now
  // that the queue is read; Alt also shows in the message itself.
  uint32_t held = modifiers_;
  if (message.lparam & (intptr_t{1} << 29)) held |= kAlt;
  if (held & (kCtrl | kShift)) return false;
  bool found = false;
  const int32_t code = accelerator_code(static_cast<uint32_t>(message.wparam), held, found);
  if (!found) return false;
  send_message(handle, WM_COMMAND, (uintptr_t{1} << 16) | static_cast<uint16_t>(code), 0);
  if (message.lparam & (intptr_t{1} << 30)) mark_input_repeated();
  return true;
}

intptr_t GameWindowI::OnMessage(WindowHandle w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSEHWHEEL) {
    set_mouse_position(low_word(static_cast<uintptr_t>(lparam)), high_word(static_cast<uintptr_t>(lparam)));
    set_left_button(message != WM_LBUTTONUP && (message == WM_LBUTTONDOWN || (wparam & MK_LBUTTON)));
  }
  switch (message) {
    case WM_MOUSEMOVE:
      if (wparam & MK_LBUTTON) post_mouse_input(ID_DRAG);
      return default_window_proc(w, message, wparam, lparam);
    case WM_LBUTTONDOWN: post_mouse_input(ID_OK); return 0;
    case WM_RBUTTONDOWN: post_mouse_input(ID_CANCEL); return 0;
    case WM_MBUTTONDOWN: post_mouse_input(ID_CENTER); return 0;
    case WM_MOUSEWHEEL: {
      const int16_t delta = static_cast<int16_t>(high_word(wparam));
      if (delta > 0) post_mouse_input(ID_BACK);
      if (delta < 0) post_mouse_input(ID_NEXT);
      return 0;
    }
    case WM_COMMAND:
      if (high_word(wparam) == 1) post_input_code(low_word(wparam));
      return 0;
    case WM_SYSKEYDOWN:
      // At the press, not the release: a quick player lets Alt go before
      // Return. The keyboard's repeats of a held Return toggle nothing.
      if (wparam != VK_RETURN) break;
      if (!(lparam & (intptr_t{1} << 30))) toggle_full_screen(*this, !IsFullScreen());
      return 0;
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) != SC_MAXIMIZE) break;
      // A window manager's word that the full-screen window fills the
      // screen (it comes as a maximise) is no player's request.
      if (!IsFullScreen()) toggle_full_screen(*this, true);
      return 0;
    case WM_PAINT:
      present_screen();
      return 0;
    case WM_NCCALCSIZE:
      if (FrameChanged()) Refit();
      return 0;
    case WM_DESTROY:
      post_quit_message(0);
      return 0;
  }
  return default_window_proc(w, message, wparam, lparam);
}

ShellPart<GameWindowI> make_game_window() { return make_shell_part<GameWindowI>(); }

GameWindowI& main_window() { return shell_part<GameWindowI>(__func__); }

WindowHandle main_window_handle() {
  const GameWindowI* window = running_part<GameWindowI>();
  return window ? window->handle : 0;
}

bool post_close_request() {
  const GameWindowI* window = running_part<GameWindowI>();
  if (!window || !window->handle) return false;
  post_message(Message{window->handle, WM_CLOSE, 0, 0});
  close_begun();
  return true;
}

void close_on_failure(const std::exception& e) {
  note_fatal_error(e);
  post_close_request();
}
