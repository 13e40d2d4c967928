// When a program's window first shows a picture it drew, seen from the X
// server: a client of its own watches top-level windows being mapped and
// puts a damage record on each; the first damage is the first presented
// frame. The same for any program, so an older build is measured the same
// way.
#pragma once
#include <time.h>

#include <atomic>
#include <string>
#include <thread>

namespace bench {

class FirstFrame {
public:
  // Seconds on the monotonic clock.
  static double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }
  // Watches from now on; a display that cannot be opened never reports.
  explicit FirstFrame(const std::string& display);
  ~FirstFrame();
  FirstFrame(const FirstFrame&) = delete;
  FirstFrame& operator=(const FirstFrame&) = delete;

  // Seconds from since to the first damage of a mapped window; negative if
  // none came within limit seconds of since.
  double SecondsAfter(double since, double limit = 60) const;

private:
  void Watch();

  void* display_ = nullptr;
  int damage_event_ = 0;
  int stop_pipe_[2] = {-1, -1};
  std::atomic<bool> seen_{false};
  double when_ = 0;
  std::thread thread_;
};

}  // namespace bench
