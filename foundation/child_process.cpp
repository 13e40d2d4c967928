// Running a helper program directly with execvp (see child_process.h).
#include "foundation/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

bool find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (name.empty() || !path) return false;
  std::string folders = path;
  size_t start = 0;
  for (;;) {
    size_t end = folders.find(':', start);
    std::string folder = folders.substr(start, end == std::string::npos ? end : end - start);
    if (folder.empty()) folder.assign(1, '.');  // an empty entry is the current folder
    if (access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

namespace {

constexpr int kLookMs = 50;
constexpr int kGraceMs = 300;

// Waits for the child; with a limit, false when it has not ended by then.
bool reap(pid_t pid, int& status, int limit_ms) {
  for (int waited = 0;; waited += 10) {
    const pid_t done = waitpid(pid, &status, limit_ms < 0 ? 0 : WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return true;  // nothing left to wait for
    if (limit_ms >= 0 && waited >= limit_ms) return false;
    if (done == 0) usleep(10000);
  }
}

// The whole group: a helper's own children (a shell's, a dialog's portal
// process) would otherwise outlive it. SIGKILL for whatever of it is left
// after the grace.
void end_group(pid_t pid, int& status) {
  kill(-pid, SIGTERM);
  const bool ended = reap(pid, status, kGraceMs);
  kill(-pid, SIGKILL);
  if (!ended) reap(pid, status, -1);
}

}  // namespace

int run_program(const std::vector<std::string>& argv, std::string& output, const std::function<bool()>& stop) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return -1;
  }
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    setpgid(0, 0);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, 0);
    dup2(pipe_fds[1], 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  setpgid(pid, pid);  // either side may come first
  close(pipe_fds[1]);
  bool stopped = false;
  char buf[4096];
  for (;;) {
    if (stop && stop()) {
      stopped = true;
      break;
    }
    pollfd readable{pipe_fds[0], POLLIN, 0};
    // A signal ends the poll early (EINTR, whatever SA_RESTART says).
    const int ready = poll(&readable, 1, stop ? kLookMs : -1);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    ssize_t n = read(pipe_fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = -1;  // not an exit, unless a wait says otherwise
  // A helper may close its output and still run.
  while (!stopped && !reap(pid, status, stop ? kLookMs : -1)) stopped = stop();
  if (stopped) {
    end_group(pid, status);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
