/*
 * Runs a command line through popen and returns its standard output with trailing CR and LF cut,
 * empty when the pipe cannot open.
 */
#include "tests/support/command_output.h"

#include <cstdio>

namespace test {

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, pipe)) out += buf;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace test
