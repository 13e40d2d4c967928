// Elapsed milliseconds on a 32-bit tick that wraps about every 49.7 days.
#pragma once
#include <cstdint>

// The millisecond clock (CLOCK_MONOTONIC), wrapping modulo 2^32.
uint32_t current_tick();
// Tests replace the clock; null restores it.
using TickSource = uint32_t (*)();
void set_tick_source(TickSource source);
// A clock that stands until it is set or advanced (tests); sleeping on it
// advances it at once. set_tick_source(nullptr) leaves it.
void set_manual_tick(uint32_t tick);
void advance_manual_tick(uint32_t ms);
// The system clock run rate times as fast from now on (a debugging aid: a
// game's fades, texts and waits pass sooner); 1 or less restores it.
void set_tick_rate(int32_t rate);

// Blocks for ms milliseconds of the tick source; nothing for 0 or less.
void sleep_ms(int32_t ms);
// ms milliseconds of the fast clock in the system clock's milliseconds, for
// waits that the system times (rounded up); 0 and less as they are.
int32_t system_ms(int32_t ms);

class Timer {
public:
  Timer() { Reset(); }
  uint32_t Reset() { return start_ = current_tick(); }
  // Unsigned difference, right across a wrap of the clock; callers read it
  // as a signed count.
  uint32_t Get() const { return current_tick() - start_; }

private:
  uint32_t start_;
};
