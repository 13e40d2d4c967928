// Close requests and the signals that raise them (see window_system.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include "platform/installed.h"
#include "platform/window_system.h"

namespace {

constexpr int kCloseSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handlers' state, in what main installs: a signal may come at any
// moment, before the first unit starts and after the last one ends.
CloseSignals& signals() { return installed().close_signals; }

// Only what is async-signal-safe: an atomic store and a write.
void on_close_signal(int) {
  const int saved = errno;
  request_close();
  const unsigned deadline = signals().deadline_s.load(std::memory_order_relaxed);
  if (deadline && !signals().armed.exchange(true)) alarm(deadline);
  const char byte = 'c';
  // Non-blocking: a full pipe already holds a wake-up.
  if (signals().pipe[1] >= 0 && write(signals().pipe[1], &byte, 1) < 0) {
  }
  errno = saved;
}

// The game did not end after its close: said where it cannot block (a
// full pipe, a stopped terminal), then ended.
void on_close_deadline(int) {
  if (!signals().armed.load(std::memory_order_relaxed)) return;  // not ours: a SIGALRM sent from outside
  static const char line[] = "tavi: the game did not end after the close signal; ended\n";
  // A descriptor of its own on stderr's file, non-blocking (a terminal, a
  // pipe); without /proc, a pipe through RWF_NOWAIT, a file as it is.
  const int own = open("/proc/self/fd/2", O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own >= 0) {
    // A terminal whose background job this is would stop the exit (tostop).
    const pid_t front = tcgetpgrp(own);
    if ((front < 0 || front == getpgrp()) && write(own, line, sizeof line - 1) < 0) {
    }
  } else {
    iovec text{const_cast<char*>(line), sizeof line - 1};
    struct stat st;
    if (pwritev2(STDERR_FILENO, &text, 1, -1, RWF_NOWAIT) < 0 && fstat(STDERR_FILENO, &st) == 0 &&
        S_ISREG(st.st_mode) && write(STDERR_FILENO, line, sizeof line - 1) < 0) {
    }
  }
  _exit(1);
}

}  // namespace

void set_close_deadline(unsigned seconds) {
  struct sigaction action{};
  action.sa_handler = on_close_deadline;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  signals().deadline_s.store(seconds, std::memory_order_relaxed);
}

void disarm_close_deadline() {
  signals().deadline_s.store(0, std::memory_order_relaxed);
  alarm(0);
}

void request_close() noexcept { signals().requested.store(true, std::memory_order_relaxed); }
bool close_requested() noexcept { return signals().requested.load(std::memory_order_relaxed); }
void clear_close_request() noexcept { signals().requested.store(false, std::memory_order_relaxed); }

void install_close_signals() {
  std::call_once(signals().installed, [] {
    int* ends = signals().pipe;
    if (pipe2(ends, O_CLOEXEC) == 0) {
      fcntl(ends[1], F_SETFL, O_NONBLOCK);
    } else {
      ends[0] = ends[1] = -1;
    }
    struct sigaction action{};
    action.sa_handler = on_close_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kCloseSignals) sigaction(signal, &action, nullptr);
    // Past a file-size limit a write then fails as on a full disk (said in
    // the log, the old file kept) instead of the signal ending the game.
    signal(SIGXFSZ, SIG_IGN);
    // A reader that has gone (`tavi GAME 2>&1 | head -n 1`): the write
    // fails with EPIPE and the game plays on.
    signal(SIGPIPE, SIG_IGN);
  });
}

int close_signal_fd() { return signals().pipe[0]; }
