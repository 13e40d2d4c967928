// The interaction state: the message pump, waits, input codes and the modes.
#include "shell/interaction.h"

#include "foundation/module.h"
#include "foundation/timer.h"
#include "graphics/image.h"
#include "platform/window_system.h"
#include "shell/game_config.h"
#include "shell/game_window.h"

namespace {

struct Interaction {
  int32_t input_code = 0;
  bool input_by_mouse = false;
  int32_t mouse_x = 0, mouse_y = 0;
  bool interrupt_flag = false;
  bool quit_flag = false;  // set once, never cleared
  bool skip_mode = false;
  bool auto_mode = false;
};

Interaction state;
Image screen, snapshot;

bool window_active() { return main_window().active; }
bool ctrl_held() { return window_system() && window_system()->IsKeyDown(VK_CONTROL); }

// With "NoActive" set, the modes pause while another window has the focus.
bool modes_run() { return window_active() || shell_config("NoActive") == 0; }

Image& made_screen(Image& image, const char* accessor) {
  if (!image.Data()) unit_not_started(accessor);
  return image;
}

}  // namespace

void init_interaction() {
  state = Interaction{};
  // Fresh and cleared, whatever an earlier run left in them.
  screen.Create(4, 1280, 720);
  snapshot.Create(4, 1280, 720);
}

void exit_interaction() {
  state = Interaction{};
  snapshot.Release();
  screen.Release();
}

bool pump_messages(int32_t wait_ms, bool reset) {
  if (state.quit_flag) return false;
  if (reset) state.input_code = 0, state.input_by_mouse = false;
  if (wait_ms != 0) wait_message(system_ms(wait_ms));
  Message message;
  while (peek_message(message)) {
    if (!get_message(message)) {
      state.quit_flag = true;
      return false;
    }
    if (!main_window().TranslateAccelerator(message)) dispatch_message(message);
  }
  GameWindowI& window = main_window();
  if (window.IsFullScreen() || !window.handle || !window_system()) return true;
  int32_t x = 0, y = 0;
  if (window_system()->CursorPosition(window.handle, x, y)) {
    window.draw.MapPoint(x, y);
    set_mouse_position(x, y);
  }
  return true;
}

bool quit_seen() { return state.quit_flag; }

void post_input_code(int32_t code) {
  state.input_code = code;
  state.input_by_mouse = false;
}
void post_mouse_input(int32_t code) {
  state.input_code = code;
  state.input_by_mouse = true;
}
int32_t get_input_code() { return state.input_code; }
bool input_by_mouse() { return state.input_by_mouse; }
void set_mouse_position(int32_t x, int32_t y) {
  state.mouse_x = x;
  state.mouse_y = y;
}
int32_t get_mouse_x() { return state.mouse_x; }
int32_t get_mouse_y() { return state.mouse_y; }

void switch_skip() {
  state.skip_mode = true;
  cancel_auto();
}
void switch_auto() {
  state.auto_mode = true;
  cancel_skip();
}
void cancel_skip() { state.skip_mode = false; }
void cancel_auto() { state.auto_mode = false; }
bool skip_switched() { return state.skip_mode; }
bool auto_switched() { return state.auto_mode; }

bool in_skip() {
  if (window_active() && ctrl_held()) {
    state.skip_mode = state.auto_mode = false;
    return true;
  }
  return state.skip_mode && modes_run();
}

bool in_auto() { return state.auto_mode && modes_run(); }
void begin_restore() { state.interrupt_flag = true; }
// The only place the flag comes down (see the header).
void end_restore() { state.interrupt_flag = false; }
bool in_restore() { return state.interrupt_flag || state.quit_flag; }

Image& screen_image() { return made_screen(screen, "screen_image"); }
Image& snapshot_image() { return made_screen(snapshot, "snapshot_image"); }

void present_screen() {
  if (!state.quit_flag) main_window().Present(screen_image());
}

void restore_screen() {
  int32_t screen_mode = shell_config("Screen");
  int32_t small = shell_config("Small");
  GameWindowI& window = main_window();
  // A window the screen does not hold becomes the largest that it does; the
  // settings then say what is shown, as after Alt+Return.
  if (screen_mode != 1 && screen_mode != 2) {
    const WindowFit fit = window.Fit();
    if (fit == WindowFit::kSmall && small == 0) set_shell_config("Small", small = 1);
    if (fit == WindowFit::kFullScreen) {
      set_shell_config("Screen", screen_mode = 2);
      if (small != 0) set_shell_config("Small", small = 0);
    }
  }
  window.SetSmall(small != 0);
  window.SetDesktopMode(screen_mode == 2);
  window.SetFullScreen(screen_mode == 1 || screen_mode == 2);
}
