// Thread: a worker that runs until a stop message (see thread.h).
#include "foundation/thread.h"

#include <algorithm>
// <chrono> itself cannot be compiled for the CP932 execution charset (its
// "\u00b5s" literal); <condition_variable> brings the durations.

#include "foundation/error.h"

Thread::~Thread() { Stop(); }

void Thread::Start() {
  Stop();
  {
    std::lock_guard lock(mutex_);
    quit_ = false;
    finished_ = false;
  }
  thread_ = std::thread(&Thread::Entry, this);
  std::this_thread::yield();
}

void Thread::Stop(uint32_t patience_ms) {
  std::unique_lock lock(mutex_);
  // A worker that stops itself cannot wait for itself; the owner joins later.
  if (worker_ == std::this_thread::get_id()) {
    quit_ = true;
    return;
  }
  if (!thread_.joinable()) return;
  quit_ = true;
  wake_.notify_all();
  if (!wake_.wait_for(lock, std::chrono::milliseconds(patience_ms), [this] { return finished_; }))
    log_message("Thread::Stop: the thread has not ended after %u ms; still waiting", patience_ms);
  lock.unlock();
  thread_.join();
}

bool Thread::IsRunning() const {
  std::lock_guard lock(mutex_);
  return thread_.joinable() && !finished_;
}

bool Thread::Wait(uint32_t ms) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(std::min<uint32_t>(ms, 2000)), [this] { return quit_; });
  return !quit_;
}

void Thread::Entry(Thread* thread) {
  {
    std::lock_guard lock(thread->mutex_);
    thread->worker_ = std::this_thread::get_id();
  }
  try {
    thread->Run();
  } catch (...) {
    // Dropped: the engine's errors were logged where they were raised.
  }
  std::lock_guard lock(thread->mutex_);
  thread->finished_ = true;
  thread->worker_ = std::thread::id();
  thread->wake_.notify_all();
}
