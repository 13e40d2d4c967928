// Errors and the error log: every failure is logged to "ERROR.txt" and then
// thrown as std::runtime_error or std::logic_error carrying the logged text.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

// Appends "YY/MM/DD hh:mm:ss text" + CR LF to ERROR.txt in the current
// directory; with a tracer attached the bare text goes to stderr instead.
// A text that was among the last few written is counted instead of written
// again: "repeated N times: text" follows when another text comes, when the
// directory changes and at exit, so a fault met every frame cannot fill a disk.
void write_error_log(const char* text);
// Writes the pending "repeated" lines now.
void flush_error_log();

void log_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Raised inside a handler it nests the exception being handled, so the
// message that closes the game can still name the first cause.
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

// The messages of an exception and of those it nests, outermost first,
// joined by ": " ("compile error: story[9]: 未定義のコマンド「fdae」").
std::string error_chain(const std::exception& e);
bool is_out_of_memory(const std::exception& e);

// A failure that ends the program: the first one is kept for the program's
// last word on stderr, and the program's exit status is no longer success.
// Memory running out is logged here, having no log line of its own.
void note_fatal_error(const std::exception& e);
// A failure already said on stderr (the game may go on): the exit status only.
void note_failed_run();
bool run_failed();
// The kept failure's text (CP932), empty when none, with the first text
// logged since the failures were forgotten when that is another (the first
// error is most often the cause of the rest). Forget clears all of it.
std::string fatal_error_report();
void forget_failures();
