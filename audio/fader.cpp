// Fader: a value ramping linearly with the elapsed time (see fader.h).
#include "audio/fader.h"

void Fader::Set(int32_t value, int32_t ms) {
  start = target;
  target = value;
  // A negative time would leave the fader idle and the value never applied.
  duration = ms < 0 ? 0 : ms;
  timer.Reset();
  if (start == target) duration = 0;
}

int32_t Fader::Value() {
  if (duration < 0) return target;
  int32_t elapsed = static_cast<int32_t>(timer.Get());
  if (elapsed >= 0 && elapsed < duration) {
    int64_t span = static_cast<int64_t>(target) - start;
    return static_cast<int32_t>(start + span * elapsed / duration);
  }
  duration = -1;
  return target;
}
