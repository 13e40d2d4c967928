// Running a helper program directly with execvp (see child_process.h).
#include "foundation/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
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

// True once the helper has ended (or cannot be waited for); leaves it to
// be reaped, so that its group cannot be taken by another process meanwhile.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
  return info.si_pid == pid;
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

int run_helper(const std::vector<std::string>& argv, std::string& output,
               const std::function<bool(int helper)>& stop) {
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
    // An ignored signal stays ignored across exec; the helper gets the
    // defaults (install_close_signals ignores these two).
    signal(SIGXFSZ, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    // Standard error too: the game's may be a pipe nobody reads, which
    // would hold the helper (and the game waiting for its answer) once
    // full of its warnings.
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 2);
    } else {
      close(2);
    }
    dup2(pipe_fds[1], 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  setpgid(pid, pid);  // either side may come first
  close(pipe_fds[1]);
  int out_fd = pipe_fds[0];
  // What is left to read once the helper has ended must not block: a child
  // of it may hold the pipe open.
  fcntl(out_fd, F_SETFL, O_NONBLOCK);
  // Readable once the helper has ended; without it (an older kernel) the
  // helper is looked at every kLookMs.
  const int ended_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool stopped = false;
  char buf[4096];
  auto read_output = [&] {
    for (;;) {
      const ssize_t n = read(out_fd, buf, sizeof buf);
      if (n > 0) {
        output.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno != EAGAIN) {
        close(out_fd);
        out_fd = -1;
      }
      return;
    }
  };
  // The answer counts when the helper itself ends, whoever else holds its
  // output: a child it leaves behind may keep the pipe open long after.
  while (!has_ended(pid)) {
    if (stop && stop(pid)) {
      stopped = true;
      break;
    }
    // Negative descriptors are left out; a signal ends the poll early
    // (EINTR, whatever SA_RESTART says).
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {ended_fd, POLLIN, 0}};
    const int ready = poll(fds, 2, stop || ended_fd < 0 ? kLookMs : -1);
    if (ready < 0 && errno != EINTR && errno != EAGAIN) {
      stopped = true;
      break;
    }
    if (ready > 0 && fds[0].revents) read_output();
  }
  if (!stopped && out_fd >= 0) read_output();
  if (out_fd >= 0) close(out_fd);
  if (ended_fd >= 0) close(ended_fd);
  int status = -1;  // not an exit, unless a wait says otherwise
  // Whatever is left of the group goes with the helper.
  end_group(pid, status);
  if (stopped) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
