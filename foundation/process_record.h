// Foundation's state that lives as long as the process (private to
// foundation/), in one block that is never destroyed: the error log is
// written before the first unit starts and after the last one ends, the run's
// failure is read once the start-up table is torn down, the clock is read by
// every unit and thread, and Buffers in statics may be freed after any
// destructor ran, so no unit can own any of it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/timer.h"

// The run's failure (see run_failure.h).
struct FailureRecord {
  std::mutex mutex;
  bool failed = false;
  std::string text;
};

// The clock every unit reads: main sets the fast rate before any unit
// starts, tests install their clocks around the units, and the sound thread
// reads it too. Atomics, so no thread ever waits for it.
uint32_t monotonic_tick();
struct Clock {
  std::atomic<TickSource> source{monotonic_tick};
  std::atomic<uint32_t> manual_now{0};
  // From the system clock's tick when the rate was set, rate ticks a millisecond.
  std::atomic<uint32_t> rate{1};
  std::atomic<uint32_t> rate_origin{0};
};

// Freed large blocks kept for the next block of the same size (see buffer.cpp).
class KeptBlocks {
public:
  // A kept block of exactly this capacity, cleared when asked; null when
  // there is none.
  void* Take(size_t capacity, bool clear);
  // Keeps the block, dropping the oldest ones beyond the bounds.
  void Put(void* data, size_t capacity);

private:
  struct Kept {
    void* data;
    size_t capacity;
  };
  std::mutex mutex_;
  std::vector<Kept> blocks_;
  size_t bytes_ = 0;
};

// Each a part of the one block.
FailureRecord& failure_record();
Clock& process_clock();
KeptBlocks& kept_blocks();
