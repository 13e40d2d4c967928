#include "foundation/timer.h"

#include <time.h>

#include <atomic>

namespace {

uint32_t monotonic_tick() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000);
}

std::atomic<TickSource> source{monotonic_tick};
std::atomic<uint32_t> manual_now{0};

uint32_t manual_tick() { return manual_now.load(std::memory_order_relaxed); }

}  // namespace

uint32_t current_tick() { return source.load(std::memory_order_relaxed)(); }

void set_tick_source(TickSource s) { source.store(s ? s : monotonic_tick, std::memory_order_relaxed); }

void set_manual_tick(uint32_t tick) {
  manual_now.store(tick, std::memory_order_relaxed);
  source.store(manual_tick, std::memory_order_relaxed);
}

void advance_manual_tick(uint32_t ms) { manual_now.fetch_add(ms, std::memory_order_relaxed); }

void sleep_ms(int32_t ms) {
  if (ms <= 0) return;
  if (source.load(std::memory_order_relaxed) == manual_tick) {
    advance_manual_tick(static_cast<uint32_t>(ms));
    return;
  }
  // A signal (a close request) cuts the nap short.
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}
