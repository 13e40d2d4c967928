#include "tests/support/process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "foundation/timer.h"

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

int wait_exit(pid_t pid, uint32_t ms) {
  Timer t;
  int status = 0;
  while (t.Get() < ms) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usleep(20000);
  }
  return -1;
}

}  // namespace test
