// Lines to stderr that never wait for it (see error_log_stderr.h).
#include "foundation/error_log_stderr.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

namespace {

constexpr int kMostParts = 4;

size_t size_of(const iovec* parts, int count) {
  size_t size = 0;
  for (int i = 0; i < count; ++i) size += parts[i].iov_len;
  return size;
}

std::string dropped_notice(uint64_t dropped) {
  return "tavi: " + std::to_string(dropped) + (dropped == 1 ? " line" : " lines") +
         " not shown here while stderr took no more; ERROR.txt has the log's lines\n";
}

}  // namespace

LineOutput::~LineOutput() {
  if (own_ >= 0) close(own_);
}

// Looked at before every line: a test or a launcher may put another file
// on the descriptor at any time.
void LineOutput::Retarget() {
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    aim_ = Aim{};
    way_ = Way::kNone;
    return;
  }
  const Aim aim{st.st_dev, st.st_ino, st.st_rdev, static_cast<mode_t>(st.st_mode & S_IFMT)};
  if (aim == aim_ && way_ != Way::kNone) return;
  // What waited was for the reader of the last file.
  if (aim_ != aim) {
    rest_.clear();
    dropped_ = 0;
  }
  aim_ = aim;
  if (own_ >= 0) close(own_);
  own_ = -1;
  if (S_ISSOCK(st.st_mode)) {
    way_ = Way::kSocket;
    return;
  }
  if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) {
    // A file takes a line at once, or fails at once (a full disk).
    way_ = Way::kWrite;
    return;
  }
  // A pipe or a terminal, opened again: a description of its own that can
  // be non-blocking without the shell's becoming so.
  const std::string path = "/proc/self/fd/" + std::to_string(fd_);
  own_ = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // Without /proc a terminal is opened by its name; a poll's room would not
  // do: a line longer than the room left waits for the reader.
  if (own_ < 0 && isatty(fd_)) {
    char name[256];
    struct stat named;
    if (ttyname_r(fd_, name, sizeof name) == 0 &&
        (own_ = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) >= 0 &&
        (fstat(own_, &named) != 0 || named.st_rdev != st.st_rdev)) {
      close(own_);
      own_ = -1;
    }
    way_ = own_ >= 0 ? Way::kWrite : Way::kRefused;
    return;
  }
  // Else (or a FIFO with no reader, where a write fails at once) every
  // write is one that does not wait.
  way_ = own_ >= 0 ? Way::kWrite : S_ISFIFO(st.st_mode) ? Way::kNoWait : Way::kPolled;
}

// Bytes taken, or -1 with errno; never waits.
ssize_t LineOutput::Put(const iovec* parts, int count) {
  const int out = own_ >= 0 ? own_ : fd_;
  for (;;) {
    ssize_t n = -1;
    switch (way_) {
      case Way::kNone:
        errno = EBADF;
        return -1;
      case Way::kRefused:
        errno = EAGAIN;
        return -1;
      case Way::kNoWait:
        n = pwritev2(out, parts, count, -1, RWF_NOWAIT);
        if (n < 0 && (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)) {
          way_ = Way::kPolled;
          continue;
        }
        break;
      case Way::kPolled:
        return PutPolled(out, parts, count);
      case Way::kSocket: {
        msghdr message{};
        message.msg_iov = const_cast<iovec*>(parts);
        message.msg_iovlen = static_cast<size_t>(count);
        n = sendmsg(out, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        break;
      }
      case Way::kWrite:
        n = writev(out, parts, count);
        break;
    }
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Room in a pipe (poll's POLLOUT) is a free page at least: a write of up to
// PIPE_BUF bytes then goes through at once. So pieces of that size, while
// poll says there is room.
ssize_t LineOutput::PutPolled(int out, const iovec* parts, int count) {
  const size_t total = size_of(parts, count);
  size_t taken = 0;
  while (taken < total) {
    pollfd ready{out, POLLOUT, 0};
    const int polled = poll(&ready, 1, 0);
    if (polled < 0 && errno == EINTR) continue;
    if (polled != 1 || !(ready.revents & POLLOUT)) break;
    // The next piece: up to PIPE_BUF bytes from `taken` on.
    iovec piece[kMostParts + 1];
    int pieces = 0;
    size_t skip = taken, size = 0;
    for (int i = 0; i < count && size < PIPE_BUF; ++i) {
      if (skip >= parts[i].iov_len) {
        skip -= parts[i].iov_len;
        continue;
      }
      const size_t length = std::min(parts[i].iov_len - skip, size_t{PIPE_BUF} - size);
      piece[pieces++] = {static_cast<char*>(parts[i].iov_base) + skip, length};
      size += length;
      skip = 0;
    }
    const ssize_t n = writev(out, piece, pieces);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    taken += static_cast<size_t>(n);
  }
  if (taken > 0) return static_cast<ssize_t>(taken);
  errno = EAGAIN;
  return -1;
}

// What a line taken in part leaves to send.
void LineOutput::Keep(const iovec* parts, int count, size_t written) {
  for (int i = 0; i < count; ++i) {
    const size_t size = parts[i].iov_len;
    if (written >= size) {
      written -= size;
      continue;
    }
    rest_.append(static_cast<const char*>(parts[i].iov_base) + written, size - written);
    written = 0;
  }
}

// Whether a write to the output would go now: for a pipe, a free page.
bool LineOutput::Room() {
  pollfd ready{own_ >= 0 ? own_ : fd_, POLLOUT, 0};
  return poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT);
}

// A background job of a terminal set to `stty tostop` is stopped at its
// first write there (SIGTTOU) until the shell's `fg`: such a line is dropped
// and counted instead. Asked per line: the job may be put in the foreground
// or the mode changed at any time.
bool LineOutput::WouldStop() const {
  if (aim_.type != S_IFCHR) return false;
  const pid_t foreground = tcgetpgrp(fd_);
  if (foreground < 0 || foreground == getpgrp()) return false;
  termios mode;
  return tcgetattr(fd_, &mode) == 0 && (mode.c_lflag & TOSTOP);
}

// True when the rest of a line taken in part has gone (or there was none).
bool LineOutput::SendRest() {
  if (rest_.empty()) return true;
  iovec part{rest_.data(), rest_.size()};
  const ssize_t n = Put(&part, 1);
  if (n > 0) rest_.erase(0, static_cast<size_t>(n));
  return rest_.empty();
}

// The count of lines dropped goes with the next line in one write, so that
// one gap in the output is one count: said alone, it may fit the few bytes
// a pipe's last page keeps while the next line does not, and that line's
// drop would start a count of its own. Alone only with no line to send (a
// wait) and room for a line after it (a free page), or at the exit, where
// no line follows.
void LineOutput::SendLocked(const iovec* line, int count, bool last) {
  if (!SendRest()) {
    if (count > 0) ++dropped_;
    waiting_.store(true, std::memory_order_relaxed);
    return;
  }
  if (dropped_ > 0 && count == 0 && !last && !Room()) return;
  iovec parts[kMostParts + 1];
  int all = 0;
  std::string notice;
  if (dropped_ > 0) {
    notice = dropped_notice(dropped_);
    parts[all++] = {notice.data(), notice.size()};
  }
  for (int i = 0; i < count; ++i) parts[all++] = line[i];
  const ssize_t n = all > 0 ? Put(parts, all) : 0;
  if (n == static_cast<ssize_t>(size_of(parts, all))) {
    dropped_ = 0;
    waiting_.store(false, std::memory_order_relaxed);
    return;
  }
  // Dropped whole when nothing of it went, so lines never mix.
  if (n <= 0) {
    if (count > 0) ++dropped_;
  } else {
    dropped_ = 0;
    Keep(parts, all, static_cast<size_t>(n));
  }
  waiting_.store(true, std::memory_order_relaxed);
}

void LineOutput::Send(std::initializer_list<std::string_view> line) {
  iovec parts[kMostParts];
  int count = 0;
  for (std::string_view part : line)
    if (count < kMostParts && !part.empty()) parts[count++] = {const_cast<char*>(part.data()), part.size()};
  std::lock_guard<std::mutex> lock(mutex_);
  if (!shown_) return;
  Retarget();
  if (WouldStop()) {
    if (count > 0) ++dropped_;
    waiting_.store(true, std::memory_order_relaxed);
    return;
  }
  SendLocked(parts, count);
}

void LineOutput::Drain(bool last) {
  if (!Waiting()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Retarget();
  if (WouldStop()) return;
  SendLocked(nullptr, 0, last);
}

void LineOutput::SetShown(bool shown) {
  std::lock_guard<std::mutex> lock(mutex_);
  shown_ = shown;
}

uint64_t LineOutput::Dropped() {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}
