// The interaction: the message pump, waits, input codes and the modes.
#include "shell/interaction.h"

#include <algorithm>

#include "foundation/error.h"
#include "foundation/error_log.h"
#include "foundation/timer.h"
#include "graphics/image.h"
#include "platform/window_system.h"
#include "shell/closing.h"
#include "shell/game_config.h"
#include "shell/game_window.h"
#include "shell/shell_parts.h"
#include "shell/story_watch.h"

// The interaction's owner in the shell's unit: the player's input, the
// pointer, the modes and the flags, the screen images and the story watch.
struct Interaction {
  Interaction() {
    // Both made cleared here, so no first use makes them.
    screen.Create(4, 1280, 720);
    snapshot.Create(4, 1280, 720);
  }
  int32_t input_code = 0;
  bool input_by_mouse = false;
  bool input_by_repeat = false;  // from a held key's auto-repeat
  int32_t mouse_x = 0, mouse_y = 0;
  bool left_down = false;  // the left button, as the last mouse message had it
  bool interrupt_flag = false;
  bool quit_flag = false;  // set once, never cleared
  uint64_t waits = 0;  // pumps that waited or cleared the input: the screen handed back
  bool skip_mode = false;
  bool auto_mode = false;
  uint64_t inputs = 0;  // inputs posted with a code, counted
  int32_t last_input = 0;  // the code last posted
  Image screen, snapshot;
  // The main loop's watch on a story that never hands the screen back.
  StoryWatch story_watch;
};

ShellPart<Interaction> make_interaction() { return make_shell_part<Interaction>(); }

namespace {

// The running shell's interaction; the operation named is the caller.
Interaction& interaction(const char* operation) { return shell_part<Interaction>(operation); }

bool window_active() { return main_window().active; }
bool ctrl_held() { return window_system() && window_system()->IsKeyDown(VK_CONTROL); }

// With "NoActive" set, the modes pause while another window has the focus.
bool modes_run() { return window_active() || shell_config("NoActive") == 0; }

// What the window hears of itself: a repaint, a move, a change of focus, its
// frame told (late, by some window managers). A
// timed wait serves these as they come and waits on, so that a window
// manager placing and focusing a new window (late, on a busy machine) or a
// player moving it does not cut a boot logo's wait short; input, a close and
// every other message still end it.
bool window_bookkeeping(uint32_t message) {
  return message == WM_PAINT || message == WM_MOVE || message == WM_ACTIVATE || message == WM_NCCALCSIZE;
}

// Serves the window's own messages at the head of the queue: how many, or -1
// once something else is queued.
int serve_bookkeeping() {
  int served = 0;
  Message message;
  while (peek_message(message)) {
    if (!window_bookkeeping(message.message)) return -1;
    get_message(message);
    if (!main_window().TranslateAccelerator(message)) dispatch_message(message);
    ++served;
  }
  return served;
}

// A count of repeated log lines falls due after a second of quiet, and the
// log's pace lets the counts out one by one: a wait longer than that wakes
// for each as it falls due, then waits the rest. The log's due time counts
// its pace's wait, so this never spins.
void wait_for_message(int32_t wait_ms) {
  const uint32_t start = current_tick();
  for (;;) {
    int32_t rest = wait_ms;
    if (wait_ms > 0) {
      const uint32_t waited = current_tick() - start;
      if (waited >= static_cast<uint32_t>(wait_ms)) return;
      rest = wait_ms - static_cast<int32_t>(waited);
    }
    const int32_t due = error_log_due_ms();
    const bool for_log = due >= 0 && (rest < 0 || due < rest);
    const uint32_t before = current_tick();
    wait_message(system_ms(for_log ? std::max(due, 1) : rest));
    if (for_log) tick_error_log();
    if (wait_ms < 0) {
      // Without a limit any message ends the wait.
      Message queued;
      if (for_log && !peek_message(queued)) continue;
      return;
    }
    const int served = serve_bookkeeping();
    if (served < 0) return;  // something else queued
    // Nothing queued: the time is up. The window system's clock may end its
    // wait a tick before ours, so a wait that took time goes round to the
    // time check; one that took none (a window system that does not wait)
    // ends, unless the log's count woke it.
    if (served == 0 && !for_log && current_tick() == before) return;
  }
}

}  // namespace

bool pump_messages(Interaction& state, GameWindowI& window, int32_t wait_ms, bool reset) {
  if (state.quit_flag) return false;
  if (reset) state.input_code = 0, state.input_by_mouse = false, state.input_by_repeat = false;
  state.waits += reset || wait_ms != 0;
  if (wait_ms != 0) wait_for_message(wait_ms);
  tick_error_log();
  Message message;
  while (peek_message(message)) {
    if (!get_message(message)) {
      state.quit_flag = true;
      close_begun();
      return false;
    }
    const uint64_t inputs = state.inputs;
    if (!window.TranslateAccelerator(message)) dispatch_message(message);
    // One input per pump: two that came together (a busy machine, a fast
    // player) would leave only the later code, so the rest waits queued for
    // the next pump, which takes it without waiting.
    if (state.inputs != inputs) break;
  }
  if (window.IsFullScreen() || !window.handle || !window_system()) return true;
  int32_t x = 0, y = 0;
  if (window_system()->CursorPosition(window.handle, x, y)) {
    window.draw.MapPoint(x, y);
    state.mouse_x = x;
    state.mouse_y = y;
  }
  return true;
}

bool pump_messages(int32_t wait_ms, bool reset) {
  return pump_messages(interaction(__func__), main_window(), wait_ms, reset);
}

bool quit_seen() { return interaction(__func__).quit_flag; }

bool wait_for_input(int32_t ms) { return pump_messages(ms, true) && ending_verdict() == Ending::kPlaying; }

bool story_wait(int32_t ms) {
  if (!wait_for_input(ms) || in_restore()) return false;
  if (get_input_code() == ID_OK) {
    cancel_skip();
    return false;
  }
  return !in_skip();
}

uint64_t screen_handbacks() { return interaction(__func__).waits; }

void post_input_code(int32_t code) {
  Interaction& state = interaction(__func__);
  state.inputs += code != 0;
  state.last_input = code;
  state.input_code = code;
  state.input_by_mouse = false;
  state.input_by_repeat = false;
}
void post_mouse_input(int32_t code) {
  Interaction& state = interaction(__func__);
  // A drag's moves are one input as long as nothing comes between them.
  state.inputs += code != 0 && !(code == ID_DRAG && state.last_input == ID_DRAG);
  state.last_input = code;
  state.input_code = code;
  state.input_by_mouse = true;
  state.input_by_repeat = false;
}
int32_t get_input_code() { return interaction(__func__).input_code; }
bool input_by_mouse() { return interaction(__func__).input_by_mouse; }
void mark_input_repeated() { interaction(__func__).input_by_repeat = true; }
bool input_by_repeat() { return interaction(__func__).input_by_repeat; }
void set_mouse_position(int32_t x, int32_t y) {
  Interaction& state = interaction(__func__);
  state.mouse_x = x;
  state.mouse_y = y;
}
void set_left_button(bool down) { interaction(__func__).left_down = down; }
bool left_button_down() { return interaction(__func__).left_down; }
int32_t get_mouse_x() { return interaction(__func__).mouse_x; }
int32_t get_mouse_y() { return interaction(__func__).mouse_y; }

void switch_skip() {
  interaction(__func__).skip_mode = true;
  cancel_auto();
}
void switch_auto() {
  interaction(__func__).auto_mode = true;
  cancel_skip();
}
void cancel_skip() { interaction(__func__).skip_mode = false; }
void cancel_auto() { interaction(__func__).auto_mode = false; }
bool skip_switched() { return interaction(__func__).skip_mode; }
bool auto_switched() { return interaction(__func__).auto_mode; }

bool in_skip() {
  Interaction& state = interaction(__func__);
  if (window_active() && ctrl_held()) {
    state.skip_mode = state.auto_mode = false;
    return true;
  }
  return state.skip_mode && modes_run();
}

bool in_auto() { return interaction(__func__).auto_mode && modes_run(); }
void begin_restore() { interaction(__func__).interrupt_flag = true; }
// The only place the flag comes down (see the header).
void end_restore(Interaction& state) { state.interrupt_flag = false; }
void end_restore() { end_restore(interaction(__func__)); }
bool in_restore(const Interaction& state) { return state.interrupt_flag || state.quit_flag; }
bool in_restore() { return in_restore(interaction(__func__)); }

void watch_story(Interaction& state, const Script& script) { state.story_watch.AfterSlice(script, state.waits); }

Image screen_image() { return interaction(__func__).screen; }
Image snapshot_image() { return interaction(__func__).snapshot; }
void take_snapshot() {
  Interaction& state = interaction(__func__);
  state.snapshot.Copy(state.screen);
}

void present_screen() {
  const Interaction& state = interaction(__func__);
  if (!state.quit_flag && !game_closing()) main_window().Present(state.screen);
}

void restore_screen() { main_window().ShowFitted(shell_config("Screen"), shell_config("Small") != 0); }
