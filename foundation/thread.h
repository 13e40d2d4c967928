// The base of a worker thread that a message stops. Run loops on Wait and
// returns once Wait gives false:
//   void Run() override { while (Wait(250)) tick(); }
// A derived class calls Stop in its own destructor, before its part of the
// object is gone.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "foundation/protect.h"

class Thread : copy_protect____::protect {
public:
  Thread() = default;
  virtual ~Thread();

  // Stops a thread that is still there, then starts a new one.
  void Start();
  // Asks the thread to end and waits for it. After patience_ms a warning is
  // logged and the wait goes on: a worker never outlives its object.
  void Stop(uint32_t patience_ms = 4000);
  bool IsRunning() const;

protected:
  // On the worker: waits at most min(ms, 2000) ms; false once a stop was
  // asked for, true while the thread is to go on.
  bool Wait(uint32_t ms);
  virtual void Run() = 0;

private:
  static void Entry(Thread* thread);

  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  bool finished_ = false;
  // The worker's id while it runs: a Stop from the worker itself only asks.
  std::thread::id worker_;
};
