// Foundation's state that lives as long as the process (private to
// foundation/): the error log is written before the first unit starts and
// after the last one ends, and the run's failure is read once the start-up
// table is torn down, so no unit can own either.
#pragma once
#include <mutex>
#include <string>

// The run's failure (see run_failure.h).
struct FailureRecord {
  std::mutex mutex;
  bool failed = false;
  std::string text;
};

// Kept with the error log in its block, which is never destroyed.
FailureRecord& failure_record();
