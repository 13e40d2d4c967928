// A value that ramps linearly over time: the volume, pan, category and dim of
// a playing sound. The sound thread reads it on each tick; values come from
// elapsed time, so a late tick never stretches a ramp.
#pragma once
#include <cstdint>

#include "foundation/timer.h"

class Fader {
public:
  // Starts a ramp from the previous target (not from the value heard now) to
  // value over ms milliseconds; a negative time acts as 0. A ramp to the
  // target it already has is skipped: the value applies at the next look.
  void Set(int32_t value, int32_t ms);
  // The current value; a finished ramp goes idle and gives its target.
  int32_t Value();
  // A change waits to be applied (or is running).
  bool Active() const { return duration >= 0; }

  int32_t target = 0;
  int32_t start = 0;
  int32_t duration = 0;  // ms; -1 idle
  Timer timer;
};
