// The raises that write the error log, and the chains they nest (see error.h).
#include "foundation/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace {

struct Message {
  char text[2048];
};

// Formats into the 2048-byte message buffer, cutting what does not fit.
Message format_message(const char* format, va_list args) {
  // Each call gets a buffer of its own; vsnprintf cuts the text at 2047 bytes and always ends it
  // with a zero byte.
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
  // Logged before anything is thrown, so the text is in the log even if nothing catches the
  // exception.
  write_error_log(m.text, true);
  // Inside a handler the thrown type also derives from std::nested_exception, which lets
  // error_chain reach the earlier cause.
  if (std::current_exception()) std::throw_with_nested(std::runtime_error(m.text));
  throw std::runtime_error(m.text);
}

void logic_error_at(const char* label, int32_t number) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "logical error: %s[%d]", label, number);
  write_error_log(buf, true);
  throw std::logic_error(buf);
}

void runtime_error_at(const char* label, int32_t number) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "runtime error: %s[%d]", label, number);
  write_error_log(buf, true);
  throw std::runtime_error(buf);
}

void windows_error_text_at(const char* label, int32_t number, uint32_t code,
                           const char* system_text) {
  char text[256] = {};
  if (system_text) {
    std::snprintf(text, sizeof text, "%s", system_text);
    // Cuts the supplied text at its first CR or LF, so "No such file\r\n" becomes "No such file"
    // and the log entry stays one line.
    text[std::strcspn(text, "\r\n")] = '\0';
  }
  char buf[512];
  std::snprintf(buf, sizeof buf, "windows error: %s[%d] 0x%08X %s", label, number, code, text);
  write_error_log(buf, true);
  throw std::runtime_error(buf);
}

void windows_error_at(const char* label, int32_t number, uint32_t code) {
  // A code the system has no name for has no text, as on Windows.
  const char* text = nullptr;
  char buf[256];
  // A code above 0x7FFFFFFF would turn negative as an int, and strerrorname_np gives null for an
  // errno it has no name for. The GNU strerror_r returns the text's address, which may be buf or a
  // static string.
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
    // Rethrowing is the only way to reach the stored exception; a cause that is no std::exception
    // ends the walk silently.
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
    // bad_alloc's what() text differs between libraries, so it gets one fixed message.
    const std::string message = dynamic_cast<const std::bad_alloc*>(&link) ? "out of memory" : link.what();
    // A wrapper that repeats its cause's text adds nothing.
    if (message.empty() || text.ends_with(message)) return;
    // Example: "a" nesting "a" gives "a", but "b" nesting "a" gives "b: a".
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
