// The manual tick source for a test's lifetime: set, advanced, and moved on
// by every sleep; the system clock again afterwards.
#pragma once
#include <cstdint>

#include "foundation/timer.h"

namespace test {

class FakeClock {
public:
  explicit FakeClock(uint32_t start = 0) { set_manual_tick(start); }
  ~FakeClock() { set_tick_source(nullptr); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;
  void Set(uint32_t tick) { set_manual_tick(tick); }
  void Advance(uint32_t ms) { advance_manual_tick(ms); }
  uint32_t Now() const { return current_tick(); }
};

}  // namespace test
