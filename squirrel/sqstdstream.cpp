// sqstdstream.cpp - the byte buffer behind blob objects and the file handle behind file objects.
#include "sqstdstream.h"

#include "sqstdio.h"
#include "sqstdpath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>


namespace sqstd {

// The buffer always has storage, so an empty blob still has a payload address.
Blob::Blob(HSQUIRRELVM v, SQInteger size)
    : data_(size > 0 ? static_cast<size_t>(size) : 0, SQStlAlloc<unsigned char>(sq_vmallocator(v))) {
  data_.reserve(1);
}

Blob::Blob(const Blob& other) : data_(other.data_), pos_(other.pos_) { data_.reserve(1); }

SQInteger Blob::Read(void* buffer, SQInteger size) {
  SQInteger n = std::min<SQInteger>(std::max<SQInteger>(size, 0), Len() - pos_);
  if (n <= 0) return 0;
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

SQInteger Blob::Write(const void* buffer, SQInteger size) {
  if (size <= 0) return 0;
  if (static_cast<int64_t>(pos_) + size > kMaxBlobSize) return 0;
  if (pos_ + size > Len() && !Grow(pos_ + size)) return 0;
  std::memcpy(data_.data() + pos_, buffer, size);
  pos_ += size;
  return size;
}

bool Blob::Grow(SQInteger size) {
  out_of_memory_ = false;
  try {
    data_.resize(size);
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
  }
  return !out_of_memory_;
}

SQInteger Blob::Seek(SQInteger offset, SQInteger origin) {
  int64_t base;
  switch (origin) {
    case SQ_SEEK_SET: base = 0; break;
    case SQ_SEEK_CUR: base = pos_; break;
    case SQ_SEEK_END: base = Len(); break;
    default: return -1;
  }
  int64_t target = base + offset;
  if (target < 0 || target > Len()) return -1;
  pos_ = static_cast<SQInteger>(target);
  return 0;
}

bool Blob::Resize(SQInteger size) {
  if (size < 0 || size > kMaxBlobSize || !Grow(size)) return false;
  pos_ = std::min(pos_, size);
  return true;
}

void Blob::Swap2() {
  for (size_t i = 0; i + 1 < data_.size(); i += 2) std::swap(data_[i], data_[i + 1]);
}

void Blob::Swap4() {
  for (size_t i = 0; i + 3 < data_.size(); i += 4) {
    std::swap(data_[i], data_[i + 3]);
    std::swap(data_[i + 1], data_[i + 2]);
  }
}

namespace {

// open(2)'s flags for an fopen mode; -1 for a mode fopen refuses.
int open_flags(const char* mode) {
  int flags;
  switch (mode[0]) {
    case 'r': flags = 0; break;
    case 'w': flags = O_CREAT | O_TRUNC; break;
    case 'a': flags = O_CREAT | O_APPEND; break;
    default: return -1;
  }
  const bool update = std::strchr(mode + 1, '+') != nullptr;
  if (update) flags |= O_RDWR;
  else flags |= mode[0] == 'r' ? O_RDONLY : O_WRONLY;
  if (std::strchr(mode + 1, 'x') != nullptr) flags |= O_EXCL;
  return flags;
}

// A file opened to be written that cannot be is told; one opened to be read
// is not, nor one opened to be updated that is missing: scripts probe for
// files that way.
// error: errno's value, 0 for a name that is no regular file.
void open_failed(const char* filename, const char* mode, int error) {
  const bool writes = mode[0] != 'r' || std::strchr(mode + 1, '+') != nullptr;
  if (!writes || (error == ENOENT && mode[0] == 'r')) return;
  tell_file_failure(filename, "cannot open for writing", error != 0 ? std::strerror(error) : "not a regular file");
}

}  // namespace

File* open_file(const char* filename, const char* mode, bool* not_regular) {
  if (not_regular != nullptr) *not_regular = false;
  const int flags = open_flags(mode);
  if (flags < 0) return nullptr;
  // Non-blocking, so a FIFO under the name cannot hold the open for ever;
  // the type is read from the descriptor opened, not from the name. FIFOs and
  // sockets are refused (their reads wait on another process); a device or a
  // folder opens as fopen opens it.
  const int fd = ::open(system_path(filename).c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    open_failed(filename, mode, errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    if (not_regular != nullptr) *not_regular = true;
    open_failed(filename, mode, 0);
    ::close(fd);
    return nullptr;
  }
  FILE* fp = fdopen(fd, mode);
  if (fp == nullptr) {
    open_failed(filename, mode, errno);
    ::close(fd);
    return nullptr;
  }
  File* f = new (std::nothrow) File(fp, true);
  if (f == nullptr) std::fclose(fp);
  else f->name = filename;
  return f;
}

}  // namespace sqstd

using sqstd::File;

extern "C" {

SQFILE sqstd_fopen(const SQChar* filename, const SQChar* mode) { return sqstd::open_file(filename, mode); }

SQInteger sqstd_fread(SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file) {
  if (file == nullptr || size <= 0 || count <= 0) return 0;
  return static_cast<File*>(file)->Read(buffer, size * count) / size;
}

SQInteger sqstd_fwrite(const SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file) {
  if (file == nullptr || size <= 0 || count <= 0) return 0;
  return static_cast<File*>(file)->Write(buffer, size * count) / size;
}

SQInteger sqstd_fseek(SQFILE file, SQInteger offset, SQInteger origin) {
  return file != nullptr ? static_cast<File*>(file)->Seek(offset, origin) : -1;
}

SQInteger sqstd_ftell(SQFILE file) { return file != nullptr ? static_cast<File*>(file)->Tell() : -1; }

SQInteger sqstd_fflush(SQFILE file) { return file != nullptr ? static_cast<File*>(file)->Flush() : -1; }

SQInteger sqstd_fclose(SQFILE file) {
  delete static_cast<File*>(file);
  return 0;
}

SQInteger sqstd_feof(SQFILE file) { return file == nullptr || static_cast<File*>(file)->EOS() ? 1 : 0; }

const SQChar* sqstd_fname(SQFILE file) { return file != nullptr ? static_cast<File*>(file)->name.c_str() : ""; }

}  // extern "C"
