// The error log "ERROR.txt" and the raises that write it (see error.h).
#include "foundation/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

bool debugger_present() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  bool traced = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      traced = std::atoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(f);
  return traced;
}

namespace {

// Appends one stamped line to the log at path (stderr under a tracer).
void append_line(const std::string& path, const char* text) {
  if (debugger_present()) {
    std::fputs(text, stderr);
    return;
  }
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return;
  tzset();
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // Written in binary with an explicit CR LF: the log is the text-mode file the
  // Windows build produced.
  std::fprintf(f, "%02d/%02d/%02d %02d:%02d:%02d %s\r\n", t.tm_year % 100, t.tm_mon + 1,
               t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, text);
  std::fclose(f);
}

// The texts written last to one log, each with the times it came again
// since; a few, so that two faults met in turn every frame both count. A log
// that someone else removed or changed starts afresh.
class RecentTexts {
public:
  void Write(const char* text) {
    std::lock_guard<std::mutex> lock(mutex_);
    char buf[4096];
    const std::string here = getcwd(buf, sizeof buf) ? buf : "";
    if (here != directory_) {
      FlushLocked();
      recent_.clear();
      directory_ = here;
    } else if (!debugger_present() && Mark() != mark_) {
      recent_.clear();
    }
    for (Seen& seen : recent_)
      if (seen.text == text) {
        ++seen.count;
        return;
      }
    // Something new: what was counted is said before it.
    FlushLocked();
    if (recent_.size() == kKept) recent_.erase(recent_.begin());
    recent_.push_back(Seen{text, 0});
    Append(text);
  }

  void Flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    FlushLocked();
  }

private:
  static constexpr size_t kKept = 8;
  struct Seen {
    std::string text;
    uint32_t count;
  };
  // Which file the log is and how long: what this writer left.
  struct FileMark {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    bool operator==(const FileMark&) const = default;
  };

  std::string Path() const { return directory_.empty() ? "ERROR.txt" : directory_ + "/ERROR.txt"; }

  FileMark Mark() const {
    struct stat st;
    if (stat(Path().c_str(), &st) != 0) return FileMark{};
    return FileMark{st.st_dev, st.st_ino, st.st_size};
  }

  void Append(const char* text) {
    append_line(Path(), text);
    mark_ = Mark();
  }

  void FlushLocked() {
    for (Seen& seen : recent_) {
      if (seen.count == 0) continue;
      const std::string line = "repeated " + std::to_string(seen.count) + " times: " + seen.text;
      Append(line.c_str());
      seen.count = 0;
    }
  }

  std::mutex mutex_;
  std::string directory_;
  FileMark mark_;
  std::vector<Seen> recent_;
};

// Never destroyed: a unit that logs while the program ends still finds it.
// Its counts are said at exit.
RecentTexts& recent_texts() {
  static RecentTexts* texts = [] {
    auto* made = new RecentTexts;
    std::atexit([] { recent_texts().Flush(); });
    return made;
  }();
  return *texts;
}

}  // namespace

namespace {
std::mutex failure_mutex;
bool failed = false;
std::string failure_text;
// The first text logged since the failures were last forgotten: most often
// the cause of what came after.
std::string first_logged;
bool logged = false;
}  // namespace

void write_error_log(const char* text) {
  {
    std::lock_guard<std::mutex> lock(failure_mutex);
    if (!logged) {
      logged = true;
      try {
        first_logged = text;
      } catch (const std::bad_alloc&) {
      }
    }
  }
  try {
    recent_texts().Write(text);
  } catch (const std::exception&) {
    // No memory left to count with: the line itself still goes out.
    append_line("ERROR.txt", text);
  }
}

void flush_error_log() { recent_texts().Flush(); }

namespace {

struct Message {
  char text[2048];
};

// Formats into the 2048-byte message buffer, cutting what does not fit.
Message format_message(const char* format, va_list args) {
  Message m;
  std::vsnprintf(m.text, sizeof m.text, format, args);
  return m;
}

}  // namespace

void log_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Message m = format_message(format, args);
  va_end(args);
  write_error_log(m.text);
}

void fatal_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Message m = format_message(format, args);
  va_end(args);
  write_error_log(m.text);
  if (std::current_exception()) std::throw_with_nested(std::runtime_error(m.text));
  throw std::runtime_error(m.text);
}

void logic_error_at(const char* label, int32_t number) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "logical error: %s[%d]", label, number);
  write_error_log(buf);
  throw std::logic_error(buf);
}

void runtime_error_at(const char* label, int32_t number) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "runtime error: %s[%d]", label, number);
  write_error_log(buf);
  throw std::runtime_error(buf);
}

void windows_error_text_at(const char* label, int32_t number, uint32_t code,
                           const char* system_text) {
  char text[256] = {};
  if (system_text) {
    std::snprintf(text, sizeof text, "%s", system_text);
    text[std::strcspn(text, "\r\n")] = '\0';
  }
  char buf[512];
  std::snprintf(buf, sizeof buf, "windows error: %s[%d] 0x%08X %s", label, number, code, text);
  write_error_log(buf);
  throw std::runtime_error(buf);
}

void windows_error_at(const char* label, int32_t number, uint32_t code) {
  // A code the system has no name for has no text, as on Windows.
  const char* text = nullptr;
  char buf[256];
  if (code <= 0x7FFFFFFF && strerrorname_np(static_cast<int>(code)))
    text = strerror_r(static_cast<int>(code), buf, sizeof buf);
  windows_error_text_at(label, number, code, text);
}

namespace {

// The exception e nests, or null.
std::exception_ptr nested_in(const std::exception& e) {
  const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
  return nested ? nested->nested_ptr() : nullptr;
}

template <typename Visit>
void each_in_chain(const std::exception& e, Visit&& visit) {
  visit(e);
  if (std::exception_ptr inner = nested_in(e)) {
    try {
      std::rethrow_exception(inner);
    } catch (const std::exception& cause) {
      each_in_chain(cause, visit);
    } catch (...) {
    }
  }
}

}  // namespace

std::string error_chain(const std::exception& e) {
  std::string text;
  each_in_chain(e, [&](const std::exception& link) {
    const std::string message = dynamic_cast<const std::bad_alloc*>(&link) ? "out of memory" : link.what();
    // A wrapper that repeats its cause's text adds nothing.
    if (message.empty() || text.ends_with(message)) return;
    if (!text.empty()) text += ": ";
    text += message;
  });
  return text;
}

bool is_out_of_memory(const std::exception& e) {
  bool found = false;
  each_in_chain(e, [&](const std::exception& link) { found = found || dynamic_cast<const std::bad_alloc*>(&link); });
  return found;
}

void note_fatal_error(const std::exception& e) {
  if (is_out_of_memory(e)) write_error_log("out of memory");
  std::lock_guard<std::mutex> lock(failure_mutex);
  failed = true;
  if (!failure_text.empty()) return;
  try {
    failure_text = error_chain(e);
  } catch (const std::bad_alloc&) {
    failure_text = "out of memory";
  }
}

void note_failed_run() {
  std::lock_guard<std::mutex> lock(failure_mutex);
  failed = true;
}

bool run_failed() {
  std::lock_guard<std::mutex> lock(failure_mutex);
  return failed;
}

std::string fatal_error_report() {
  std::lock_guard<std::mutex> lock(failure_mutex);
  if (failure_text.empty() || !logged || failure_text.find(first_logged) != std::string::npos) return failure_text;
  return failure_text + "; first logged: " + first_logged;
}

void forget_failures() {
  std::lock_guard<std::mutex> lock(failure_mutex);
  failed = false;
  failure_text.clear();
  logged = false;
  first_logged.clear();
}
