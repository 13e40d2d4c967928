// The error log "ERROR.txt" and the raises that write it (see error.h).
#include "foundation/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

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

void write_error_log(const char* text) {
  if (debugger_present()) {
    std::fputs(text, stderr);
    return;
  }
  FILE* f = std::fopen("ERROR.txt", "ab");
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
