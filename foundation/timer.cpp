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

}  // namespace

uint32_t current_tick() { return source.load(std::memory_order_relaxed)(); }

void set_tick_source(TickSource s) { source.store(s ? s : monotonic_tick, std::memory_order_relaxed); }
