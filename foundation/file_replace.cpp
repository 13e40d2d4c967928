// file_replace: a file written whole through a temporary one and a rename.
#include "foundation/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "foundation/error.h"
#include "foundation/file_system.h"
#include "foundation/path.h"

file_replace::file_replace(const std::string& path) : target_(system_path(path)) {
  name_ = path_file_name(path);
  // mkstemp gives a fresh name beside the target, so the rename stays within
  // one file system and never meets a half-written file of another writer.
  std::vector<char> pattern(target_.begin(), target_.end());
  for (char c : std::string(".XXXXXX")) pattern.push_back(c);
  pattern.push_back('\0');
  fd_ = mkstemp(pattern.data());
  if (fd_ < 0) fatal_error("FIO error: %s", name_.c_str());
  temp_ = pattern.data();
}

file_replace::~file_replace() {
  if (fd_ >= 0) close(fd_);
  if (!temp_.empty()) unlink(temp_.c_str());
}

void file_replace::fail() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  fatal_error("FIO error: %s", name_.c_str());
}

int32_t file_replace::write(const void* src, int32_t count) {
  if (fd_ < 0) fail();
  if (count <= 0) return 0;
  if (!write_all(fd_, src, static_cast<size_t>(count))) fail();
  written_ += count;
  return count;
}

void file_replace::seek(int32_t) { logic_error_at("file_replace::seek", 1); }
void file_replace::skip(int32_t) { logic_error_at("file_replace::skip", 1); }

void file_replace::commit() {
  if (fd_ < 0) fail();
  // The default mode of a created file, not mkstemp's private 0600.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd_, 0666 & ~mask);
  if (fsync(fd_) != 0) fail();
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) fatal_error("FIO error: %s", name_.c_str());
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) fatal_error("FIO error: %s", name_.c_str());
  temp_.clear();
}

void remove_stale_replacements(const std::string& path) {
  const std::string target = system_path(path);
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string prefix = target.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (!std::all_of(name.begin() + static_cast<ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
      continue;
    struct stat st{};
    const std::string full = folder + name;
    if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(full.c_str());
  }
  closedir(dir);
}

bool folder_takes_files(const std::string& folder) {
  // A file of its own, made new: whatever already stands under the probe's
  // name (a link to a player's file, a FIFO) is neither followed nor waited on.
  std::string probe = system_path(join_path(folder, "____testdata____XXXXXX"));
  const int fd = mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}
