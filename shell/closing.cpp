// How the game ends (see closing.h).
#include "shell/closing.h"

#include <algorithm>
#include <optional>

#include "foundation/error.h"
#include "foundation/run_failure.h"
#include "foundation/timer.h"
#include "platform/window.h"
#include "platform/window_system.h"
#include "shell/game_window.h"
#include "shell/shell_parts.h"

struct Closing {
  std::optional<uint32_t> since;     // when the close came
  std::optional<uint32_t> last_look;  // when the event queue was last looked at
  bool over_said = false;             // the grace is over: said, the run failed
};

ShellPart<Closing> make_closing() { return make_shell_part<Closing>(); }

namespace {

void begin(Closing& closing) {
  if (!closing.since) closing.since = current_tick();
}

// A close the platform reported (a signal, the window's close in the queue).
bool platform_close(Closing& closing) {
  if (close_requested()) return true;
  const uint32_t now = current_tick();
  if (!closing.last_look) closing.last_look = now;
  if (now - *closing.last_look < kLookForCloseMs) return false;
  closing.last_look = now;
  return close_pending();
}

Ending verdict_of(const Closing& closing) {
  if (!closing.since) return Ending::kPlaying;
  return current_tick() - *closing.since >= kCloseGraceMs ? Ending::kOver : Ending::kClosing;
}

}  // namespace

Ending ending_verdict() {
  Closing* closing = running_part<Closing>();
  if (!closing) {
    if (WindowSystem* system = window_system()) system->LookForClose();
    return close_requested() ? Ending::kClosing : Ending::kPlaying;
  }
  if (!closing->since && platform_close(*closing)) {
    begin(*closing);
    // The window goes at once, whatever the code that found the close goes
    // on doing; the pump then finds the quit.
    if (const WindowHandle window = main_window_handle()) send_message(window, WM_CLOSE);
  }
  return verdict_of(*closing);
}

bool game_closing() {
  const Closing* closing = running_part<Closing>();
  return closing && closing->since;
}

void close_begun() {
  if (Closing* closing = running_part<Closing>()) begin(*closing);
}

bool code_must_stop(HSQUIRRELVM vm, SQInteger level) {
  Closing* closing = running_part<Closing>();
  if (!closing || ending_verdict() != Ending::kOver) return false;
  if (closing->over_said) return true;
  closing->over_said = true;
  SQStackInfos si{};
  if (!vm || !SQ_SUCCEEDED(sq_stackinfos(vm, level, &si))) si = SQStackInfos{};
  log_message("%s %s(%d): still running %u s after the game was closed: it is stopped", si.source ? si.source : "",
              si.funcname ? si.funcname : "", static_cast<int>(si.line), kCloseGraceMs / 1000);
  note_failed_run();
  return true;
}

bool sleep_unless_over(int32_t ms, HSQUIRRELVM vm, SQInteger level) {
  // In steps, so that a close reaches a script that only sleeps: it never
  // pumps, and a signal's wake-up cuts one nap only.
  for (Timer slept;;) {
    if (code_must_stop(vm, level)) return false;
    const int64_t left = int64_t{ms} - slept.Get();
    if (left <= 0) return true;
    int64_t nap = std::min<int64_t>(left, kLookForCloseMs);
    if (const Closing* closing = running_part<Closing>(); closing && closing->since)
      nap = std::min<int64_t>(nap, std::max<int64_t>(1, int64_t{kCloseGraceMs} - (current_tick() - *closing->since)));
    sleep_ms(static_cast<int32_t>(nap));
  }
}
