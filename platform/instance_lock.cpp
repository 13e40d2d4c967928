// The single-instance lock: a flock on a per-game file (see instance_lock.h).
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string reason(const std::string& path) { return path + ": " + std::strerror(errno); }

bool writable_folder(const char* path) {
  struct stat st{};
  return path && path[0] == '/' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(path, W_OK | X_OK) == 0;
}

// A folder of the temporary directory for this user alone: in a shared /tmp
// anyone could otherwise make (or hold) the file first.
std::string private_temp_folder(std::string& error) {
  const char* temp = std::getenv("TMPDIR");
  if (!temp || temp[0] != '/') temp = "/tmp";
  const std::string folder = std::string(temp) + "/tavi-" + std::to_string(::getuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = reason(folder);
    return {};
  }
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) {
    error = reason(folder);
    return {};
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    error = folder + ": not a folder of this user";
    return {};
  }
  if ((st.st_mode & 077) && ::chmod(folder.c_str(), 0700) != 0) {
    error = reason(folder);
    return {};
  }
  return folder;
}

// FNV-1a: a short, stable file name for any key.
std::string hash_of(const std::string& text) {
  uint64_t h = 0xCBF29CE484222325u;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001B3u;
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

}  // namespace

std::string InstanceLock::PathOf(const std::string& name, const std::string& folder, std::string& error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string base = writable_folder(runtime) ? std::string(runtime) : private_temp_folder(error);
  if (base.empty()) return {};
  // The folder's identity, not its path: a bind mount, a link or another
  // path to it lead to the same game. Its path where it cannot be looked at.
  struct stat st{};
  const std::string key = ::stat(folder.c_str(), &st) == 0
                              ? std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)
                              : folder;
  return base + "/" + name + "-" + hash_of(key) + ".lock";
}

InstanceLock::Result InstanceLock::Acquire(const std::string& name, const std::string& folder,
                                           std::string& error) {
  Release();
  const std::string path = PathOf(name, folder, error);
  if (path.empty()) return Result::kUnavailable;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = reason(path);
    return Result::kUnavailable;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    error = reason(path);
    ::close(fd);
    return busy ? Result::kBusy : Result::kUnavailable;
  }
  fd_ = fd;
  return Result::kAcquired;
}

void InstanceLock::Release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}
