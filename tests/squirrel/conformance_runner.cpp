// Runs the conformance programs of one folder as `sq NAME.nut > out 2>&1` would,
// each in a forked copy of this process (the interpreter's main is linked in
// under another name), and compares each output byte for byte with NAME.out.
// A fork skips what starting the program costs under the sanitizers, yet every
// program still gets a fresh process: its own C library state, its own exit
// and leak check.
//   conformance_runner DIR [NAME...]
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

int sq_shell_main(int argc, char** argv);

namespace {

// The reference runner gives a program this long.
constexpr unsigned kTimeLimitSeconds = 60;

std::vector<std::string> programs_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string file = e->d_name;
      if (file.size() > 4 && file.compare(file.size() - 4, 4, ".nut") == 0) names.push_back(file.substr(0, file.size() - 4));
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The child: the program's folder as working directory, no input, stdout and
// stderr into one file.
[[noreturn]] void run_child(const std::string& dir, const std::string& name, int out) {
  const int null = open("/dev/null", O_RDONLY);
  if (chdir(dir.c_str()) != 0 || null < 0 || dup2(null, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(125);
  alarm(kTimeLimitSeconds);
  std::string file = name + ".nut";
  char program[] = "sq";
  char* argv[] = {program, file.data(), nullptr};
  std::exit(sq_shell_main(2, argv));
}

// Says on stderr what went wrong, and returns false, when the output differs.
bool check(const std::string& dir, const std::string& name) {
  const std::string expected = dir + "/" + name + ".out";
  const auto fail = [&](const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
    return false;
  };
  if (access(expected.c_str(), R_OK) != 0) return fail("no " + name + ".out");
  char path[] = "/tmp/sq-conformance-XXXXXX";
  const int out = mkstemp(path);
  if (out < 0) return fail("cannot make a temporary file");
  const pid_t pid = fork();
  if (pid == 0) run_child(dir, name, out);
  close(out);
  int status = 0;
  const bool waited = pid > 0 && waitpid(pid, &status, 0) == pid;
  bool passed = false;
  if (!waited) {
    fail("cannot run it");
  } else if (WIFSIGNALED(status) || WEXITSTATUS(status) >= 124) {
    const int code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    fail("timed out or died (status " + std::to_string(code) + ")");
  } else if (test::read_file(path) != test::read_file(expected)) {
    fail("output differs");
    std::fflush(stderr);
    if (std::system(("diff '" + expected + "' " + path + " | head -40 >&2").c_str()) != 0) fail("diff failed");
  } else {
    passed = true;
  }
  unlink(path);
  return passed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: conformance_runner DIR [NAME...]\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<std::string> names(argv + 2, argv + argc);
  if (names.empty()) names = programs_in(dir);
  if (names.empty()) {
    std::fprintf(stderr, "%s: no programs\n", dir.c_str());
    return 2;
  }
  // Nothing goes to stdout here: a child inherits its buffer.
  int failed = 0;
  for (const std::string& name : names) failed += !check(dir, name);
  std::fprintf(stderr, "%s: %zu passed, %d failed\n", dir.c_str(), names.size() - failed, failed);
  return failed == 0 ? 0 : 1;
}
