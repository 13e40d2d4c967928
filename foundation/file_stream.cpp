// file_stream, file_in and file_out: files as streams (see file_stream.h).
#include "foundation/file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/error.h"
#include "foundation/file_system.h"
#include "foundation/path.h"

// Each step of opening must come in this order. A directory counts as not opened and gets the
// plain "FIO error"; any other type that is not a regular file, such as a FIFO or a device, gets
// the "not a regular file" message.
file_stream::file_stream(const std::string& path, Mode mode) {
  name_ = path_file_name(path);
  std::string sys = system_path(path);
  bool reading = mode == Mode::Read;
  // Non-blocking, so a FIFO under the name cannot hold the open for ever; its
  // type is then read from the descriptor opened, not from the name.
  fd_ = open(sys.c_str(), (reading ? O_RDONLY : O_WRONLY | O_CREAT) | O_CLOEXEC | O_NONBLOCK, 0666);
  struct stat st;
  const bool opened = fd_ >= 0 && fstat(fd_, &st) == 0 && !S_ISDIR(st.st_mode);
  if (opened && !S_ISREG(st.st_mode)) {
    close(fd_);
    fd_ = -1;
    fatal_error("FIO error: %s (not a regular file)", name());
  }
  // Clearing O_NONBLOCK again makes reads and writes wait as on a plain file. Only EWOULDBLOCK,
  // meaning another stream holds a conflicting lock, stops the open; any other flock failure lets
  // it go on unlocked.
  bool ok = opened && fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK) == 0 &&
            !(flock(fd_, (reading ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0 && errno == EWOULDBLOCK) &&
            // Truncated only once the lock is held, so a reader's file is never emptied.
            (reading || ftruncate(fd_, 0) == 0);
  if (!ok) {
    // The destructor does not run for a constructor that throws.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    fail();
  }
  posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

file_stream::~file_stream() {
  if (fd_ >= 0) close(fd_);
}

void file_stream::fail() const { fatal_error("FIO error: %s", name()); }

// Loops until count bytes are read or the end of the file is reached, so a short count means the
// end: asking 100 with 40 left returns 40, and the next call returns 0.
int32_t file_stream::read(void* dst, int32_t count) {
  if (count <= 0) return 0;
  char* p = static_cast<char*>(dst);
  int32_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail();
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t file_stream::write(const void* src, int32_t count) {
  if (count <= 0) return 0;
  if (!write_all(fd_, src, static_cast<size_t>(count))) fail();
  return count;
}

// Only the low 32 bits are kept: a 5368709120-byte file gives 1073741824.
int32_t file_stream::size() const {
  struct stat st;
  if (fstat(fd_, &st) != 0) fail();
  return static_cast<int32_t>(static_cast<uint32_t>(st.st_size));
}

int32_t file_stream::tell() const {
  off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at < 0) fail();
  return static_cast<int32_t>(static_cast<uint32_t>(at));
}

// The subtraction is unsigned, so a position past the end comes back negative: position 12 in a
// 10-byte file gives -2.
int32_t file_stream::rest() const {
  return static_cast<int32_t>(static_cast<uint32_t>(size()) - static_cast<uint32_t>(tell()));
}

void file_stream::seek(int32_t position) {
  if (lseek(fd_, position, SEEK_SET) < 0) fail();
}

void file_stream::skip(int32_t count) {
  if (lseek(fd_, count, SEEK_CUR) < 0) fail();
}

// Offsets above INT64_MAX would turn negative as off_t, so they raise instead.
void file_stream::set_position(uint64_t offset) {
  if (offset > static_cast<uint64_t>(INT64_MAX) || lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) fail();
}

uint64_t file_stream::length() const {
  struct stat st;
  // An st_nlink of zero means the file was unlinked after it was opened.
  if (fstat(fd_, &st) != 0 || st.st_nlink == 0) fail();
  return static_cast<uint64_t>(st.st_size);
}

size_t file_stream::read_at(uint64_t offset, void* first, size_t first_size, void* second, size_t second_size) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) fail();
  iovec parts[2] = {{first, first_size}, {second, second_size}};
  for (;;) {
    // With second_size zero only the first part goes to preadv; EINTR retries the whole read at
    // the same offset.
    const ssize_t n = preadv(fd_, parts, second_size ? 2 : 1, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) fail();
  }
}

file_in::file_in(const std::string& path) {
  held() = smart_ptr<stream_in>(new file_stream(path, file_stream::Mode::Read));
}

file_out::file_out(const std::string& path) {
  held() = smart_ptr<stream_out>(new file_stream(path, file_stream::Mode::Write));
}

void set_file_position(file_in& in, uint64_t offset) {
  file_of(in).set_position(offset);
}

uint64_t file_length(file_in& in) { return file_of(in).length(); }

// dynamic_cast on a reference throws std::bad_cast if in holds any stream but a file_stream;
// file_in's constructor always puts one there.
file_stream& file_of(file_in& in) { return dynamic_cast<file_stream&>(*in.held()); }
