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

// Kills and reaps a child that has not been reaped yet. A pid reaped already
// (by wait_exit) may name another process by now, so it is left alone.
void end_child(pid_t pid);

// Starts program with the arguments and this process's environment plus
// extra ("NAME=value"); standard output written to `output`, standard error
// appended to `errors` (either kept when ""). The pid, -1 when it failed.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& extra,
            const std::string& output = "", const std::string& errors = "");

}  // namespace test
