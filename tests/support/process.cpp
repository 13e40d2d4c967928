// Child processes of the tests: commands' output, spawning and waiting.
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "foundation/timer.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace test {

namespace {

pid_t spawn_with(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& extra, const posix_spawn_file_actions_t& actions) {
  // The extra variables replace those of the same name.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // The name keeps its '=', so "PATH=" does not match an extra "PATHEXT=1" and only a variable
    // of exactly that name is replaced.
    const std::string name = std::string(*e).substr(0, std::string(*e).find('=') + 1);
    if (std::none_of(extra.begin(), extra.end(), [&](const std::string& x) { return x.rfind(name, 0) == 0; }))
      env.emplace_back(*e);
  }
  // The extra variables go after the inherited ones that were kept.
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  // These pointers point into env and all, which must stay alive until posix_spawn has returned.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does no PATH search, so program must be a path; on failure the pid is forced to -1
  // whatever posix_spawn left in it.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  return pid;
}

}  // namespace

pid_t spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& extra,
            const std::string& output, const std::string& errors) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output is truncated, but standard error below is appended, so several children can
  // share one errors file.
  if (!output.empty()) posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!errors.empty()) posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  const pid_t pid = spawn_with(program, args, extra, actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

pid_t spawn_onto(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& extra, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // After stdin is set to /dev/null, out is duplicated onto both 1 and 2 in the child; the
  // caller's descriptor stays open.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, out, 2);
  const pid_t pid = spawn_with(program, args, extra, actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string output_of(const std::string& command) {
  // A tool that waits for ever (xwininfo waiting for a click, a grabbed
  // server) fails its test instead of hanging the suite.
  std::string quoted = "'";
  // Each single quote becomes '\'' (close the quote, an escaped quote, reopen it): it's becomes
  // 'it'\''s', which sh -c gets as one word.
  for (const char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  std::string out;
  // timeout sends its signal after 300 s and a kill 5 s later, so popen's reader always sees end
  // of file.
  if (FILE* pipe = popen(("timeout -k 5 300 sh -c " + quoted).c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, pipe)) out += buf;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

int wait_exit(pid_t pid, uint32_t ms) {
  if (pid <= 0) return -1;  // not any child, nor a group
  Timer t;
  int status = 0;
  while (t.Get() < ms) {
    // A normal exit gives its code, and a signal gives 128 + the signal, so SIGKILL (9) gives 137;
    // otherwise it polls again every 20 ms.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usleep(20000);
  }
  return -1;
}

int finish(pid_t pid, uint32_t ms) {
  if (pid <= 0) return -1;
  const int status = wait_exit(pid, ms);
  // Only a child still running after ms is killed; one reaped by wait_exit is never touched again.
  if (status == -1) end_child(pid);
  return status;
}

bool wait_for_line(const std::string& path, const std::string& line, uint32_t ms) {
  Timer waited;
  // The whole file is read again on each 20 ms poll; looking for line plus "\n" means a line still
  // half written does not count.
  while (read_file(path).find(line + "\n") == std::string::npos) {
    if (waited.Get() > ms) return false;
    usleep(20000);
  }
  return true;
}

bool open_pseudo_terminal(int& master, int& terminal) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  terminal = -1;
  if (master < 0) return false;
  termios raw{};
  if (grantpt(master) == 0 && unlockpt(master) == 0 &&
      (terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC)) >= 0 && tcgetattr(terminal, &raw) == 0) {
    cfmakeraw(&raw);
    if (tcsetattr(terminal, TCSANOW, &raw) == 0) return true;
  }
  // On any failure both descriptors are closed and set to -1, so the caller never holds a
  // half-made pair.
  if (terminal >= 0) close(terminal);
  close(master);
  master = terminal = -1;
  return false;
}

void end_child(pid_t pid) {
  // waitpid with WNOHANG returns 0 only for a child that is still running; a nonzero result means
  // it was reaped just now or is not a child, so nothing is killed.
  if (pid <= 0 || waitpid(pid, nullptr, WNOHANG) != 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace test
