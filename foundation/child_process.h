// Running a helper program directly (execvp, no shell), so its arguments
// reach it byte for byte whatever they hold.
#pragma once
#include <functional>
#include <string>
#include <vector>

// True when name is an executable file in one of the folders of $PATH.
bool find_program(const std::string& name);
// Runs argv[0] with argv, its standard output collected into output, its
// standard input empty and its standard error /dev/null (never the game's:
// a pipe nobody reads would hold the helper once full). The exit code, or
// -1 when it could not be started or did not exit normally. The helper runs in a process group of its own,
// numbered as its process; while it runs, stop is asked with that number
// about every 50 ms (and at once after a signal), and once it says yes the group is ended (SIGTERM, then SIGKILL
// after a short grace) and the result is -1. The output is what the helper
// wrote until it ended; whatever is left of its group then (a child still
// holding the output) is ended without waiting for it.
int run_helper(const std::vector<std::string>& argv, std::string& output,
               const std::function<bool(int helper)>& stop = nullptr);
