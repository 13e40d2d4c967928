// The error log's copy on stderr, sent so that it never holds up the
// program: stderr may be a pipe nobody reads (a launcher that keeps the
// output), a reader that has left (`| head -n 1`), or a terminal whose
// output is stopped (Ctrl-S).
#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

// Whole lines to one descriptor, never waiting for it. A line it cannot
// take now is dropped and counted; the rest of a line it took only in part
// goes first at the next chance, so no other line lands inside it; the
// count is said in a line of its own once lines get through again.
// The descriptor's own file description is shared with whoever started the
// program (a shell, a terminal): it is never made non-blocking, lines go
// through a description of this object's own instead (opened through
// /proc, or a terminal by its name), or, for a pipe that cannot be opened
// again, as non-blocking writes of their own. A terminal that can be
// reached by neither is shown nothing.
// One gap in the output is one count: it goes in one write with the line
// that ends the gap, or alone once there is room for a line after it.
class LineOutput {
public:
  explicit LineOutput(int fd) : fd_(fd) {}
  ~LineOutput();
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  // One line, given in parts, its line end included.
  void Send(std::initializer_list<std::string_view> parts);
  // Sends what waits (the rest of a line; the count of dropped ones, once
  // there is room for a line after it) as far as the descriptor takes it
  // now. `last`: no line follows (the exit), so the count goes alone
  // wherever it fits.
  void Drain(bool last = false);
  // Whether Drain has anything to do; cheap.
  bool Waiting() const { return waiting_.load(std::memory_order_relaxed); }
  // Off: nothing is sent, nothing counted (fuzz targets, whose every
  // refused input logs a line).
  void SetShown(bool shown);
  // Lines dropped and not yet said.
  uint64_t Dropped();

private:
  // kNoWait: pwritev2's RWF_NOWAIT (a pipe); kPolled: pieces of at most
  // PIPE_BUF bytes, each once poll says there is room (a pipe on a kernel
  // without RWF_NOWAIT for pipes, a device that is no terminal); kRefused:
  // nothing can go without the risk of waiting.
  enum class Way { kNone, kWrite, kSocket, kNoWait, kPolled, kRefused };
  struct Aim {
    dev_t device = 0;
    ino_t inode = 0;
    dev_t rdev = 0;
    mode_t type = 0;
    bool operator==(const Aim&) const = default;
  };

  void Retarget();
  ssize_t Put(const struct iovec* parts, int count);
  ssize_t PutPolled(int out, const struct iovec* parts, int count);
  bool Room();
  bool WouldStop() const;
  bool SendRest();
  void SendLocked(const struct iovec* line, int count, bool last = false);
  void Keep(const struct iovec* parts, int count, size_t written);

  const int fd_;
  std::mutex mutex_;
  Aim aim_;
  Way way_ = Way::kNone;
  int own_ = -1;  // this object's description of what fd_ leads to
  std::string rest_;
  uint64_t dropped_ = 0;
  bool shown_ = true;
  std::atomic<bool> waiting_{false};
};
