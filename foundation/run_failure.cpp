// The run's failure record (see run_failure.h).
#include "foundation/run_failure.h"

#include <mutex>
#include <new>

#include "foundation/error.h"

namespace {

std::mutex failure_mutex;
bool failed = false;
std::string failure_text;

}  // namespace

void note_fatal_error(const std::exception& e) {
  if (is_out_of_memory(e)) write_error_log("out of memory");
  std::lock_guard<std::mutex> lock(failure_mutex);
  failed = true;
  if (!failure_text.empty()) return;
  try {
    failure_text = error_chain(e);
  } catch (const std::bad_alloc&) {
    failure_text = "out of memory";
  }
}

void note_failed_run() {
  std::lock_guard<std::mutex> lock(failure_mutex);
  failed = true;
}

bool run_failed() {
  std::lock_guard<std::mutex> lock(failure_mutex);
  return failed;
}

std::string fatal_error_report() {
  const std::string first = first_logged();
  std::lock_guard<std::mutex> lock(failure_mutex);
  if (failure_text.empty() || first.empty() || failure_text.find(first) != std::string::npos) return failure_text;
  return failure_text + "; first logged: " + first;
}

void forget_failures() {
  forget_first_logged();
  std::lock_guard<std::mutex> lock(failure_mutex);
  failed = false;
  failure_text.clear();
}

std::string closing_report() {
  {
    std::lock_guard<std::mutex> lock(failure_mutex);
    if (failure_text.empty() || failure_text == last_logged_line()) return std::string();
  }
  return fatal_error_report();
}
