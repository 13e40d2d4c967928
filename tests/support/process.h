// Child processes of the tests: the output of their own fixed shell command
// lines (e.g. xdotool queries), starting a program and waiting for it.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// The standard output of a command line, trailing line ends cut.
std::string output_of(const std::string& command);

// The exit status (128 + the signal when one ended it), or -1 when the
// process has not ended within ms.
int wait_exit(pid_t pid, uint32_t ms);

// The exit status of a child that ends within ms; one that does not is
// killed and counts as -1. A pid of -1 (a start that failed) reaches
// neither kill nor a wait.
int finish(pid_t pid, uint32_t ms = 60000);

// Waits for a program to write `line` and its line end into the file at
// path; false when it has not within ms.
bool wait_for_line(const std::string& path, const std::string& line, uint32_t ms = 60000);

// A pseudo-terminal in raw mode: the master end (which no one need read)
// and the terminal end a program writes to; false when none can be made.
bool open_pseudo_terminal(int& master, int& terminal);

// Kills and reaps a child that has not been reaped yet. A pid reaped already
// (by wait_exit) may name another process by now, so it is left alone.
void end_child(pid_t pid);

// Starts program with the arguments and this process's environment plus
// extra ("NAME=value"); standard output written to `output`, standard error
// appended to `errors` (either kept when ""). The pid, -1 when it failed.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& extra,
            const std::string& output = "", const std::string& errors = "");
// The same with standard output and standard error both on the descriptor
// `out` (as `2>&1 | ...` gives them), standard input on /dev/null.
pid_t spawn_onto(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& extra, int out);

}  // namespace test
