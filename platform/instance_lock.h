// The single-instance lock: an exclusive flock on a file named after the
// lock's name in $XDG_RUNTIME_DIR, else the temporary folder. The
// descriptor is close-on-exec, so a helper the game starts cannot keep the
// lock alive after the game ends.
#pragma once
#include <string>

class InstanceLock {
public:
  InstanceLock() = default;
  ~InstanceLock() { Release(); }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // False when another process holds it (or no lock file can be made).
  bool Acquire(const std::string& name);
  void Release();
  bool Held() const { return fd_ >= 0; }

  // Where the lock file of a name lives.
  static std::string PathOf(const std::string& name);

private:
  int fd_ = -1;
};
