// The run's failure record: whether the run failed, and the failure that
// ended it, for the program's exit status and its last word on stderr.
#pragma once
#include <exception>
#include <string>

// A failure that ends the program: the first one is kept for the program's
// last word on stderr, and the program's exit status is no longer success.
// Memory running out is logged here, having no log line of its own.
void note_fatal_error(const std::exception& e);
// What the log says after an "out of memory" that ends the program (the
// scripts' share of their bound); null says nothing more.
void set_out_of_memory_detail(void (*say)());
// A failure already said on stderr (the game may go on): the exit status only.
void note_failed_run();
bool run_failed();
// The kept failure's text (CP932), empty when none, with the first text
// logged since the failures were forgotten when that is another (the first
// error is most often the cause of the rest). Forget clears all of it.
std::string fatal_error_report();
void forget_failures();
// The report for the program's last line on stderr: empty when no failure
// was kept, or when the failure is the very line the log said last, which
// the last line would only say twice.
std::string closing_report();
