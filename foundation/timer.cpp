// The millisecond tick, its sources (manual, fast) and sleep_ms (see timer.h).
#include "foundation/timer.h"

#include <time.h>

#include <atomic>

#include "foundation/process_record.h"

uint32_t monotonic_tick() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The 64-bit sum is cut to 32 bits, so the tick wraps every 2^32 ms, about 49.7 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000);
}

namespace {

uint32_t manual_tick() { return process_clock().manual_now.load(std::memory_order_relaxed); }

uint32_t fast_tick() {
  const uint32_t origin = process_clock().rate_origin.load(std::memory_order_relaxed);
  // Time since the origin runs rate times fast: at rate 4, 250 real ms later reads origin + 1000;
  // unsigned subtraction stays right across a wrap.
  return origin + (monotonic_tick() - origin) * process_clock().rate.load(std::memory_order_relaxed);
}

}  // namespace

uint32_t current_tick() { return process_clock().source.load(std::memory_order_relaxed)(); }

// Null falls back to the monotonic clock, so current_tick always has a source to call.
void set_tick_source(TickSource s) { process_clock().source.store(s ? s : monotonic_tick, std::memory_order_relaxed); }

void set_manual_tick(uint32_t tick) {
  process_clock().manual_now.store(tick, std::memory_order_relaxed);
  process_clock().source.store(manual_tick, std::memory_order_relaxed);
}

void advance_manual_tick(uint32_t ms) { process_clock().manual_now.fetch_add(ms, std::memory_order_relaxed); }

void set_tick_rate(int32_t r) {
  // A rate of 1 or less restores the monotonic clock.
  if (r <= 1) {
    set_tick_source(nullptr);
    return;
  }
  process_clock().rate_origin.store(monotonic_tick(), std::memory_order_relaxed);
  process_clock().rate.store(static_cast<uint32_t>(r), std::memory_order_relaxed);
  process_clock().source.store(fast_tick, std::memory_order_relaxed);
}

int32_t system_ms(int32_t ms) {
  if (ms <= 0 || process_clock().source.load(std::memory_order_relaxed) != fast_tick) return ms;
  const int64_t r = process_clock().rate.load(std::memory_order_relaxed);
  // Rounded up so a wait never becomes 0: at rate 4, 10 ms sleep 3 real ms.
  return static_cast<int32_t>((ms + r - 1) / r);
}

void sleep_ms(int32_t ms) {
  if (ms <= 0) return;
  if (process_clock().source.load(std::memory_order_relaxed) == manual_tick) {
    // On the manual clock a sleep only moves time forward and returns at once.
    advance_manual_tick(static_cast<uint32_t>(ms));
    return;
  }
  ms = system_ms(ms);
  // A signal (a close request) cuts the nap short.
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}
