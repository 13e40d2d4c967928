// Errors and the error log: every failure is logged to "ERROR.txt" and then
// thrown as std::runtime_error or std::logic_error carrying the logged text.
#pragma once
#include <cstdint>

// Appends "YY/MM/DD hh:mm:ss text" + CR LF to ERROR.txt in the current
// directory; with a tracer attached the bare text goes to stderr instead.
void write_error_log(const char* text);

void log_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void logic_error_at(const char* label, int32_t number);
[[noreturn]] void runtime_error_at(const char* label, int32_t number);
// "windows error" keeps its name and format; the code is an errno value here.
[[noreturn]] void windows_error_at(const char* label, int32_t number, uint32_t code);
// The same with the system text supplied by the caller (SDL, FFmpeg, ...).
[[noreturn]] void windows_error_text_at(const char* label, int32_t number, uint32_t code,
                                        const char* system_text);

// True while a tracer (a debugger) is attached to this process.
bool debugger_present();
