// The error log: "ERROR.txt" in the current directory, every line of it also
// said on stderr, so an author who starts the game from a terminal sees each
// error as it happens.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Appends "YY/MM/DD hh:mm:ss text" + CR LF to ERROR.txt in the current
// directory (not while a tracer is attached) and says "tavi: text" in UTF-8
// on stderr, one line. A text met again is counted instead, at any pace:
// "repeated N times: text" is written when its count falls due, an interval
// after the text's last line (1 s, then 2, 4, ... up to a minute), at the
// next line written or by tick_error_log; a text met again after a minute's
// pause is written at once, its intervals anew. Any number of texts are
// counted so, and the log's lines are paced whatever the mix
// (foundation/log_collapse.h): a new text is said at once unless a flood of
// new texts has passed its pace, and then counted in a "not shown" line
// (and said later, at the pace's next turn). `ends_game`: an error raised to
// end the game (fatal_error and its kin), said past the new-text pace.
void write_error_log(const char* text, bool ends_game = false);
// Writes the pending "repeated" lines now (exit, tests); the last chance
// for the count of lines stderr did not take.
void flush_error_log();
// Writes the counts that are due, and what stderr could not take before.
// Cheap when none is pending: the message pump calls it on every pass.
void tick_error_log();
// Milliseconds of the engine's clock until a pending count is due, -1 when
// none is: a wait without limit wakes for it.
int32_t error_log_due_ms();

// The first text given to the log since forget_first_logged(), "" when none.
std::string first_logged();
void forget_first_logged();
// The text of the line the log wrote last, counts included.
std::string last_logged_line();

// True while a tracer (a debugger) is attached to this process; asked of
// the system once a run.
bool debugger_present();
// Text for the debugger (Squirrel's print): stderr with its line ended,
// while a tracer is attached; nothing otherwise.
void debugger_output(const char* text);
// "tavi: " and UTF-8 text as one line on stderr, in one write.
void say_on_stderr(std::string_view utf8_text);
// Whether the log's lines (and the two above) go to stderr at all; on until
// turned off. A stderr that takes no more (a pipe nobody reads, a reader
// gone, a terminal stopped by Ctrl-S) never holds the program: the lines it
// cannot take are dropped from stderr, counted, and the count said once it
// takes lines again.
void show_log_on_stderr(bool shown);
