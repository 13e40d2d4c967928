// Child processes of the tests: the output of their own fixed shell command
// lines (e.g. xdotool queries) and waiting for a program they started.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace test {

// The standard output of a command line, trailing line ends cut.
std::string output_of(const std::string& command);

// The exit status (128 + the signal when one ended it), or -1 when the
// process has not ended within ms.
int wait_exit(pid_t pid, uint32_t ms);

}  // namespace test
