// Errors: every failure is written to the error log (error_log.h) and then
// thrown as std::runtime_error or std::logic_error carrying the logged text.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

#include "foundation/error_log.h"

void log_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Raised inside a handler it nests the exception being handled, so the
// message that closes the game can still name the first cause.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void logic_error_at(const char* label, int32_t number);
[[noreturn]] void runtime_error_at(const char* label, int32_t number);
// A system call's failure, logged as "windows error: LABEL[N] 0xCODE TEXT"
// as every one of its kind; the code is an errno value, TEXT its strerror.
[[noreturn]] void windows_error_at(const char* label, int32_t number, uint32_t code);
// The same with the system text supplied by the caller (SDL, FFmpeg, ...).
[[noreturn]] void windows_error_text_at(const char* label, int32_t number, uint32_t code,
                                        const char* system_text);

// The messages of an exception and of those it nests, outermost first,
// joined by ": " ("compile error: story[9]: 未定義のコマンド「fdae」").
std::string error_chain(const std::exception& e);
bool is_out_of_memory(const std::exception& e);
