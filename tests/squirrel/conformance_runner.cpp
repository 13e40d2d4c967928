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
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int sq_shell_main(int argc, char** argv);

namespace {

// The reference runner gives a program this long.
constexpr unsigned kTimeLimitSeconds = 60;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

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

// "" when the output matches, else what went wrong.
std::string check(const std::string& dir, const std::string& name) {
  char path[] = "/tmp/sq-conformance-XXXXXX";
  const int out = mkstemp(path);
  if (out < 0) return "cannot make a temporary file";
  const pid_t pid = fork();
  if (pid == 0) run_child(dir, name, out);
  close(out);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    unlink(path);
    return "cannot run it";
  }
  const std::string actual = read_all(path);
  std::string problem;
  if (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) >= 124)) {
    problem = "timed out or died (status " + std::to_string(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status)) + ")";
  } else if (actual != read_all(dir + "/" + name + ".out")) {
    problem = "output differs\n";
    const std::string diff = "diff '" + dir + "/" + name + ".out' " + path + " | head -40 >&2";
    std::fflush(stderr);
    if (std::system(diff.c_str()) != 0) problem += "(diff failed)";
  }
  unlink(path);
  return problem;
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
  for (const std::string& name : names) {
    const std::string problem = check(dir, name);
    if (!problem.empty()) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
      ++failed;
    }
  }
  std::fprintf(stderr, "%s: %zu passed, %d failed\n", dir.c_str(), names.size() - failed, failed);
  return failed == 0 ? 0 : 1;
}
