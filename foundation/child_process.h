// Running a helper program directly (execvp, no shell), so its arguments
// reach it byte for byte whatever they hold.
#pragma once
#include <string>
#include <vector>

// True when name is an executable file in one of the folders of $PATH.
bool find_program(const std::string& name);
// Runs argv[0] with argv, its standard output collected into output and its
// standard input empty. The exit code, or -1 when it could not be started or
// did not exit normally.
int run_program(const std::vector<std::string>& argv, std::string& output);
