// The error log "ERROR.txt", its echo on stderr and its count of repeated
// lines (see error_log.h).
#include "foundation/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

#include "foundation/codepage.h"
#include "foundation/error_log_stderr.h"
#include "foundation/log_collapse.h"
#include "foundation/process_record.h"
#include "foundation/timer.h"

namespace {

constexpr char kLogName[] = "ERROR.txt";

bool traced() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  bool found = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      found = std::atoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(f);
  return found;
}

// One line, sent whole or dropped: lines of two threads never mix, and a
// stderr that takes no more never holds the program.
void write_stderr(const char* text, size_t size);

// The log line on stderr in UTF-8, its own line even when the text holds
// line ends.
void echo(const char* text) {
  try {
    std::string line = cp932_to_utf8(text);
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::replace(line.begin(), line.end(), '\n', ' ');
    write_stderr(line.data(), line.size());
  } catch (const std::bad_alloc&) {
    write_stderr(text, std::strlen(text));
  }
}

// Which file the log is and how long: what this writer left.
struct FileMark {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  bool operator==(const FileMark&) const = default;
};

FileMark mark_of(const struct stat& st) { return FileMark{st.st_dev, st.st_ino, st.st_size}; }

// Appends one stamped line to the log in folder (a descriptor, or AT_FDCWD);
// the mark of the file written, or none when it could not be.
FileMark append_line(int folder, const char* text) {
  // Not blocking, and a regular file only: a FIFO named so would hold the
  // program at its first line (its lines still reach stderr).
  const int fd = openat(folder, kLogName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return FileMark{};
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    close(fd);
    return FileMark{};
  }
  FILE* f = fdopen(fd, "ab");
  if (!f) {
    close(fd);
    return FileMark{};
  }
  tzset();
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // Written in binary with an explicit CR LF: the log is the text-mode file the
  // Windows build produced.
  std::fprintf(f, "%02d/%02d/%02d %02d:%02d:%02d %s\r\n", t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour,
               t.tm_min, t.tm_sec, text);
  std::fflush(f);
  struct stat st;
  const FileMark mark = fstat(fd, &st) == 0 ? mark_of(st) : FileMark{};
  std::fclose(f);
  return mark;
}

class ErrorLog {
public:
  void Write(const char* text, bool ends_game) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!any_logged_) {
      first_ = text;
      any_logged_ = true;
    }
    const uint32_t now = current_tick();
    // A log that someone else removed or changed, or another folder's, starts afresh.
    if (!debugger_present() && Mark() != mark_) StartAfresh();
    LogCollapse::Lines lines;
    collapse_.Meet(text, now, lines, ends_game);
    Say(lines);
  }

  // Said without counting: no memory is left to keep the text with.
  void WriteBare(const char* text) {
    std::lock_guard<std::mutex> lock(mutex_);
    WriteCounts();
    echo(text);
    if (!debugger_present()) append_line(AT_FDCWD, text);
  }

  void Flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    WriteCounts();
  }

  void Tick() {
    if (!pending_.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    LogCollapse::Lines lines;
    collapse_.Tick(current_tick(), lines);
    Say(lines);
  }

  int32_t DueMs() {
    if (!pending_.load(std::memory_order_relaxed)) return -1;
    std::lock_guard<std::mutex> lock(mutex_);
    return collapse_.DueMs(current_tick());
  }

  std::string First() {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_;
  }
  void ForgetFirst() {
    std::lock_guard<std::mutex> lock(mutex_);
    first_.clear();
    any_logged_ = false;
  }
  std::string Last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
  }

private:
  // One stat a line: no folder name, no tracer question.
  FileMark Mark() const {
    struct stat st;
    return stat(kLogName, &st) == 0 ? mark_of(st) : FileMark{};
  }

  // The counts of another folder's log go there; those of a log removed or
  // changed under the program go with it.
  void StartAfresh() {
    struct stat here, there;
    if (folder_ >= 0 && fstat(folder_, &there) == 0 && stat(".", &here) == 0 &&
        (here.st_dev != there.st_dev || here.st_ino != there.st_ino))
      WriteCounts();
    collapse_.Clear();
    pending_.store(false, std::memory_order_relaxed);
    mark_ = Mark();
  }

  void Say(const LogCollapse::Lines& lines) {
    try {
      for (const LogCollapse::Line& line : lines) line.count ? WriteCount(line.text) : WriteText(line.text);
    } catch (...) {
      pending_.store(collapse_.Holding(), std::memory_order_relaxed);
      throw;
    }
    pending_.store(collapse_.Holding(), std::memory_order_relaxed);
  }

  void WriteText(const std::string& text) {
    last_ = text;
    echo(text.c_str());
    if (debugger_present()) return;
    const FileMark written = append_line(AT_FDCWD, text.c_str());
    if (written.inode != mark_.inode || written.device != mark_.device) {
      // Another file than the last: its folder is where its counts go.
      if (folder_ >= 0) close(folder_);
      folder_ = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    mark_ = written;
  }

  // A count goes to the log of the text it counts, wherever the program has
  // moved since.
  void WriteCount(const std::string& line) {
    last_ = line;
    echo(line.c_str());
    if (debugger_present()) return;
    const FileMark written = append_line(folder_ >= 0 ? folder_ : AT_FDCWD, line.c_str());
    if (written.inode == mark_.inode && written.device == mark_.device) mark_ = written;
  }

  void WriteCounts() {
    LogCollapse::Lines lines;
    collapse_.Flush(current_tick(), lines);
    Say(lines);
  }

  std::mutex mutex_;
  std::atomic<bool> pending_{false};
  LogCollapse collapse_;
  FileMark mark_;
  int folder_ = -1;
  std::string first_;
  bool any_logged_ = false;
  std::string last_;
};

// Foundation's whole-process state in one block, never destroyed: a unit
// that logs while the program ends still finds it. The log's counts are said
// at exit.
struct ProcessRecord {
  ErrorLog log;
  LineOutput stderr_copy{STDERR_FILENO};
  std::once_flag log_flushed_at_exit;
  FailureRecord failure;
  Clock clock;
  KeptBlocks kept;
};

ProcessRecord& process_record() {
  static ProcessRecord* record = new ProcessRecord;
  return *record;
}

LineOutput& stderr_copy() { return process_record().stderr_copy; }

void write_stderr(const char* text, size_t size) {
  stderr_copy().Send({"tavi: ", std::string_view(text, size), "\n"});
}

ErrorLog& error_log() {
  ProcessRecord& record = process_record();
  // Registered at the log's first use, not when the clock or the kept
  // blocks make the record: an exit handler registered later runs earlier.
  std::call_once(record.log_flushed_at_exit, [] { std::atexit([] { process_record().log.Flush(); }); });
  return record.log;
}

}  // namespace

FailureRecord& failure_record() { return process_record().failure; }
Clock& process_clock() { return process_record().clock; }
KeptBlocks& kept_blocks() { return process_record().kept; }

bool debugger_present() {
  static const bool present = traced();
  return present;
}

void debugger_output(const char* text) {
  if (!debugger_present()) return;
  std::string shown;
  try {
    shown = cp932_to_utf8(text);
  } catch (const std::bad_alloc&) {
  }
  const std::string_view out = shown.empty() ? std::string_view(text) : std::string_view(shown);
  const bool ended = !out.empty() && out.back() == '\n';
  stderr_copy().Send({out, ended ? "" : "\n"});
}

void say_on_stderr(std::string_view utf8_text) { write_stderr(utf8_text.data(), utf8_text.size()); }

void write_error_log(const char* text, bool ends_game) {
  try {
    error_log().Write(text, ends_game);
  } catch (const std::exception&) {
    error_log().WriteBare(text);
  }
}

void flush_error_log() {
  error_log().Flush();
  stderr_copy().Drain(/*last=*/true);
}
void tick_error_log() {
  error_log().Tick();
  stderr_copy().Drain();
}
void show_log_on_stderr(bool shown) { stderr_copy().SetShown(shown); }
int32_t error_log_due_ms() { return error_log().DueMs(); }

std::string first_logged() { return error_log().First(); }
void forget_first_logged() { error_log().ForgetFirst(); }
std::string last_logged_line() { return error_log().Last(); }
