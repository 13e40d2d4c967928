// The run's failure record (see run_failure.h).
#include "foundation/run_failure.h"

#include <atomic>
#include <mutex>
#include <new>

#include "foundation/error.h"
#include "foundation/process_record.h"

namespace {
std::atomic<void (*)()> out_of_memory_detail{nullptr};
}  // namespace

void set_out_of_memory_detail(void (*say)()) { out_of_memory_detail = say; }

void note_fatal_error(const std::exception& e) {
  if (is_out_of_memory(e)) {
    write_error_log("out of memory", true);
    // The hook is loaded once, so the pointer tested is the pointer called.
    if (void (*say)() = out_of_memory_detail.load()) say();
  }
  FailureRecord& record = failure_record();
  std::lock_guard<std::mutex> lock(record.mutex);
  record.failed = true;
  // Only the first failure's text is kept; later ones only set failed.
  if (!record.text.empty()) return;
  try {
    record.text = error_chain(e);
  } catch (const std::bad_alloc&) {
    // Building the chain may itself run out of memory; the failure is then kept under a fixed text
    // rather than lost.
    record.text = "out of memory";
  }
}

void note_failed_run() {
  FailureRecord& record = failure_record();
  std::lock_guard<std::mutex> lock(record.mutex);
  record.failed = true;
}

bool run_failed() {
  FailureRecord& record = failure_record();
  std::lock_guard<std::mutex> lock(record.mutex);
  return record.failed;
}

std::string fatal_error_report() {
  const std::string first = first_logged();
  FailureRecord& record = failure_record();
  std::lock_guard<std::mutex> lock(record.mutex);
  // The first logged text is added only when it is something else: when the kept text already
  // contains it, it is not said twice.
  if (record.text.empty() || first.empty() || record.text.find(first) != std::string::npos) return record.text;
  return record.text + "; first logged: " + first;
}

void forget_failures() {
  forget_first_logged();
  FailureRecord& record = failure_record();
  std::lock_guard<std::mutex> lock(record.mutex);
  record.failed = false;
  record.text.clear();
}

std::string closing_report() {
  {
    FailureRecord& record = failure_record();
    std::lock_guard<std::mutex> lock(record.mutex);
    // The lock is dropped before fatal_error_report, which takes the same non-recursive mutex
    // again.
    if (record.text.empty() || record.text == last_logged_line()) return std::string();
  }
  return fatal_error_report();
}
