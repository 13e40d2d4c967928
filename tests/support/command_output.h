// The standard output of a shell command line (the tests' own fixed commands,
// e.g. xdotool queries), with trailing line ends cut.
#pragma once
#include <string>

namespace test {

std::string output_of(const std::string& command);

}  // namespace test
