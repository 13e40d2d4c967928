// The single-instance lock: an exclusive flock on a file named after the
// lock's name and the folder it guards (one lock per game), the folder
// known by its device and inode, so that a bind mount of it, a link to it
// or any other path to it is the same game; kept in
// $XDG_RUNTIME_DIR when that is an absolute, writable folder, else in a
// folder of the temporary directory that only this user may enter. The
// descriptor is close-on-exec, so a helper the game starts cannot keep the
// lock alive after the game ends.
#pragma once
#include <string>

class InstanceLock {
public:
  enum class Result {
    kAcquired,
    kBusy,         // another process holds it
    kUnavailable,  // no lock file could be made; the reason is in `error`
  };

  InstanceLock() = default;
  ~InstanceLock() { Release(); }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // `folder` is the absolute path of what the lock guards.
  Result Acquire(const std::string& name, const std::string& folder, std::string& error);
  void Release();
  bool Held() const { return fd_ >= 0; }

  // Where the lock file of a name and folder lives; empty, with the reason in
  // `error`, when there is no safe place for it. May create the private
  // folder in the temporary directory.
  static std::string PathOf(const std::string& name, const std::string& folder, std::string& error);

private:
  int fd_ = -1;
};
