// Load on the machine for tests and benchmarks of behaviour on a busy one:
// threads that spin for as long as the object lives, never longer than a
// minute, so that a stuck caller cannot leave them running.
#pragma once
#include <atomic>
#include <thread>
#include <vector>

#include "foundation/timer.h"

namespace test {

class BusyLoops {
public:
  explicit BusyLoops(int loops) {
    for (int i = 0; i < loops; ++i)
      threads_.emplace_back([this] {
        Timer t;
        while (!stop_ && t.Get() < 60000) {
        }
      });
  }
  ~BusyLoops() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace test
