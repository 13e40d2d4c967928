// Thread: starting, stopping and the worker's Wait.
#include "foundation/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/error.h"
#include "foundation/section.h"
#include "tests/support/temp_dir.h"

namespace {

// Lets the test wait for the worker to reach a point, without any timing.
class Latch {
public:
  void open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return open_; });
  }

private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

class OneWait : public Thread {
public:
  ~OneWait() override { Stop(); }
  void Run() override {
    started.open();
    waited = Wait(1000000);
    returned = true;
  }
  Latch started;
  std::atomic<bool> waited{true}, returned{false};
};

TEST(Thread, NeverStartedStopsAtOnce) {
  OneWait t;
  EXPECT_FALSE(t.IsRunning());
  t.Stop();
  EXPECT_FALSE(t.IsRunning());
}

// The stop reaches the waiting worker, whose Wait reports the end.
TEST(Thread, StopEndsTheWaitWithFalse) {
  OneWait t;
  t.Start();
  t.started.wait();
  EXPECT_TRUE(t.IsRunning());
  t.Stop();
  EXPECT_TRUE(t.returned);
  EXPECT_FALSE(t.waited);
  EXPECT_FALSE(t.IsRunning());
}

class Passes : public Thread {
public:
  ~Passes() override { Stop(); }
  void Run() override {
    int now = ++live;
    int seen = max_live.load();
    while (now > seen && !max_live.compare_exchange_weak(seen, now)) {
    }
    ++starts;
    started.open();
    while (Wait(1)) ++passes;
    --live;
  }
  Latch started;
  std::atomic<int> live{0}, max_live{0}, starts{0}, passes{0};
};

TEST(Thread, WaitGoesOnWithoutAStopAndStartReplacesTheOldThread) {
  Passes t;
  t.Start();
  t.started.wait();
  while (t.passes < 3) std::this_thread::yield();
  t.Start();
  t.Stop();
  EXPECT_EQ(t.starts, 2);
  EXPECT_EQ(t.max_live, 1) << "only one thread per object at a time";
  EXPECT_EQ(t.live, 0);
}

class StopsItself : public Thread {
public:
  ~StopsItself() override { Stop(); }
  void Run() override {
    Stop();
    waited = Wait(1000000);
  }
  std::atomic<bool> waited{true};
};

TEST(Thread, AWorkerMayStopItself) {
  StopsItself t;
  t.Start();
  t.Stop();
  EXPECT_FALSE(t.waited);
  EXPECT_FALSE(t.IsRunning());
}

// Only a worker's own Stop merely asks: stopping another thread waits for it.
class StopsAnother : public Thread {
public:
  ~StopsAnother() override { Stop(); }
  void Run() override {
    other->Stop();
    other_running = other->IsRunning();
  }
  Thread* other = nullptr;
  std::atomic<bool> other_running{true};
};

TEST(Thread, AWorkerStoppingAnotherWaitsForIt) {
  OneWait other;
  other.Start();
  other.started.wait();
  StopsAnother t;
  t.other = &other;
  t.Start();
  t.Stop();
  EXPECT_FALSE(t.other_running);
  EXPECT_TRUE(other.returned);
  EXPECT_FALSE(other.waited);
}

class Throws : public Thread {
public:
  ~Throws() override { Stop(); }
  void Run() override { fatal_error("worker failed: %d", 42); }
};

TEST(Thread, ExceptionsAreLoggedAndEndOnlyTheWorker) {
  Throws t;
  t.Start();
  t.Stop();
  EXPECT_FALSE(t.IsRunning());
  EXPECT_NE(test::read_file("ERROR.txt").find("worker failed: 42"), std::string::npos);
  t.Start();  // the object stays usable
  t.Stop();
}

// A worker that ignores the stop is still joined, after a warning: it is
// never left running on a destroyed object.
class Stubborn : public Thread {
public:
  ~Stubborn() override { Stop(); }
  void Run() override {
    // Bounded, so a missing warning fails the test instead of hanging it.
    for (int i = 0; i < 1500 && test::read_file("ERROR.txt").find("Thread::Stop") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    returned = true;
  }
  std::atomic<bool> returned{false};
};

TEST(Thread, StopWarnsAfterItsWaitAndStillJoins) {
  Stubborn t;
  t.Start();
  t.Stop(50);
  EXPECT_TRUE(t.returned);
  EXPECT_FALSE(t.IsRunning());
  EXPECT_NE(test::read_file("ERROR.txt").find("Thread::Stop: the thread has not ended after 50 ms"), std::string::npos);
}

TEST(Section, IsRecursiveAndExcludesOtherThreads) {
  Section section;
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 10000; ++i) {
      Section::Lock outer(section);
      Section::Lock inner(section);  // the holder may enter again
      ++counter;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(work);
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

TEST(Section, LockLeavesOnAnException) {
  Section section;
  try {
    Section::Lock lock(section);
    throw 1;
  } catch (int) {
  }
  bool entered = false;
  std::thread other([&] {
    Section::Lock lock(section);
    entered = true;
  });
  other.join();
  EXPECT_TRUE(entered);
}

}  // namespace
