// Lines to a descriptor that takes no more: a pipe nobody reads, one whose
// reader has gone, a terminal whose output is stopped. The sender never
// waits; what gets through is whole lines in order, then the count of those
// dropped, once the descriptor takes lines again.
#include "foundation/error_log_stderr.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

// Reads what is there now (a pipe) or arrives within a few seconds, until
// `until` is seen (a terminal passes its bytes on a moment later).
std::string take(int fd, const std::string& until = "") {
  std::string got;
  char buf[4096];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    const bool more = until.empty() || got.find(until) == std::string::npos;
    if (poll(&ready, 1, more && !until.empty() ? 5000 : 0) <= 0) return got;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return got;
    got.append(buf, static_cast<size_t>(n));
  }
}

std::string line(int i) { return "load error: image/back/sky" + std::to_string(i) + "\n"; }

// SIGPIPE ignored, as the program has it, for the test's lifetime.
class WithoutSigpipe : public testing::Test {
protected:
  void SetUp() override { previous_ = signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { signal(SIGPIPE, previous_); }
  sighandler_t previous_ = SIG_DFL;
};

using LineOutputTest = WithoutSigpipe;

// A pipe nobody reads fills: every later line is dropped at once, what got
// in is whole lines in order, and once read, the next line follows the
// count of those dropped, which with the lines shown makes up every line.
TEST_F(LineOutputTest, APipeNobodyReadsDropsLinesAndSaysHowManyOnceRead) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  LineOutput out(ends[1]);
  constexpr int kLines = 3000;
  for (int i = 0; i < kLines; ++i) out.Send({line(i)});
  EXPECT_TRUE(out.Waiting());
  const std::string shown = take(ends[0]);
  size_t whole = 0;
  for (size_t at = 0; at < shown.size(); ++whole) {
    const std::string next = line(static_cast<int>(whole));
    ASSERT_EQ(shown.substr(at, next.size()), next) << "line " << whole;
    at += next.size();
  }
  ASSERT_GT(whole, 0u);
  ASSERT_LT(whole, static_cast<size_t>(kLines));
  EXPECT_EQ(out.Dropped(), kLines - whole);
  out.Send({"tavi: ", "after", "\n"});
  EXPECT_EQ(take(ends[0]), "tavi: " + std::to_string(kLines - whole) +
                               " lines not shown here while stderr took no more; ERROR.txt has the log's lines\n"
                               "tavi: after\n");
  EXPECT_FALSE(out.Waiting());
  close(ends[0]);
  close(ends[1]);
}

// A line longer than the pipe's room goes in part; the rest goes before
// anything else, so no line lands inside another.
TEST_F(LineOutputTest, TheRestOfALineTakenInPartGoesFirst) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ASSERT_GE(fcntl(ends[1], F_SETPIPE_SZ, 4096), 4096);
  const int room = fcntl(ends[1], F_GETPIPE_SZ);
  LineOutput out(ends[1]);
  const std::string long_line = std::string(static_cast<size_t>(room) + 1000, 'x') + "\n";
  out.Send({long_line});
  out.Send({"dropped\n"});
  EXPECT_EQ(take(ends[0]), long_line.substr(0, static_cast<size_t>(room)));
  out.Drain();
  out.Send({"next\n"});
  EXPECT_EQ(take(ends[0]), long_line.substr(static_cast<size_t>(room)) +
                               "tavi: 1 line not shown here while stderr took no more; ERROR.txt has the log's lines\n"
                               "next\n");
  close(ends[0]);
  close(ends[1]);
}

// Descriptors that take nothing now: each line is dropped at once, with no
// signal, and the descriptor's own description (shared with the shell that
// started the program) is left blocking.
TEST_F(LineOutputTest, ADescriptorThatTakesNothingNeverHoldsTheSender) {
  struct Case {
    const char* what;
    int reader;  // kept to read after, -1 when gone
    int writer;
    bool terminal;
  };
  std::vector<Case> cases;
  int gone[2];
  ASSERT_EQ(pipe2(gone, O_CLOEXEC), 0);
  close(gone[0]);
  cases.push_back({"a pipe whose reader has gone", -1, gone[1], false});
  int master = -1, terminal = -1;
  ASSERT_TRUE(test::open_pseudo_terminal(master, terminal));
  ASSERT_EQ(tcflow(terminal, TCOOFF), 0);  // Ctrl-S
  cases.push_back({"a terminal whose output is stopped", master, terminal, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineOutput out(c.writer);
    for (int i = 0; i < 100; ++i) out.Send({line(i)});
    EXPECT_EQ(out.Dropped(), 100u);
    EXPECT_EQ(fcntl(c.writer, F_GETFL) & O_NONBLOCK, 0);
    if (c.terminal) {
      ASSERT_EQ(tcflow(c.writer, TCOON), 0);  // Ctrl-Q
      out.Send({"next\n"});
      EXPECT_EQ(take(c.reader, "next\n"),
                "tavi: 100 lines not shown here while stderr took no more; ERROR.txt has the log's lines\nnext\n");
    }
  }
  close(gone[1]);
  close(terminal);
  close(master);
}

// Turned off (a fuzz target), nothing is sent and nothing counted.
TEST_F(LineOutputTest, TurnedOffSendsNothing) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  LineOutput out(ends[1]);
  out.SetShown(false);
  out.Send({"hidden\n"});
  out.SetShown(true);
  out.Send({"shown\n"});
  EXPECT_EQ(take(ends[0]), "shown\n");
  EXPECT_EQ(out.Dropped(), 0u);
  close(ends[0]);
  close(ends[1]);
}


// A pipe whose pages are all taken but the last, which keeps a few bytes
// free: lines longer than those bytes are dropped while the count alone
// would fit. One gap in the output is one count, said with the line that
// ends it, whole however long: "" when so, else what was shown.
std::string check_one_count_per_gap() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0 || fcntl(ends[1], F_SETPIPE_SZ, 4096) < 4096) return "a small pipe";
  const size_t room = static_cast<size_t>(fcntl(ends[1], F_GETPIPE_SZ));
  const std::string filled(room - 300, 'f');
  if (write(ends[1], filled.data(), filled.size()) != static_cast<ssize_t>(filled.size())) return "fill";
  const std::string after = std::string(room + 1000, 'a') + "\n";
  std::string shown;
  {
    LineOutput out(ends[1]);
    const std::string long_line = std::string(399, 'x') + "\n";
    for (int i = 0; i < 10; ++i) {
      out.Send({long_line});
      out.Drain();  // as the pump does between lines
    }
    shown = take(ends[0]);
    // The line that ends the gap longer than the pipe: it goes in part
    // with the count, its rest once read.
    out.Send({after});
    shown += take(ends[0]);
    out.Drain();
    shown += take(ends[0]);
  }
  close(ends[0]);
  close(ends[1]);
  const std::string expected =
      filled + "tavi: 10 lines not shown here while stderr took no more; ERROR.txt has the log's lines\n" + after;
  return shown == expected ? "" : "shown after the fill: " + shown.substr(std::min(shown.size(), filled.size()));
}

TEST_F(LineOutputTest, OneGapInTheOutputIsOneCount) { EXPECT_EQ(check_one_count_per_gap(), ""); }

// What the tests above check, for a sender that cannot reopen its
// descriptor through /proc: "" when all held, else what did not.
std::string check_without_proc() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return "pipe2";
  {
    // A pipe nobody reads: whole lines in order, then the count.
    LineOutput out(ends[1]);
    constexpr int kLines = 3000;
    for (int i = 0; i < kLines; ++i) out.Send({line(i)});
    const std::string shown = take(ends[0]);
    size_t whole = 0;
    for (size_t at = 0; at < shown.size(); ++whole) {
      const std::string next = line(static_cast<int>(whole));
      if (shown.compare(at, next.size(), next) != 0) return "line " + std::to_string(whole) + " not whole";
      at += next.size();
    }
    if (whole == 0 || whole >= kLines) return std::to_string(whole) + " lines shown of " + std::to_string(kLines);
    if (out.Dropped() != kLines - whole) return "dropped " + std::to_string(out.Dropped());
    out.Send({"tavi: ", "after", "\n"});
    if (take(ends[0]) != "tavi: " + std::to_string(kLines - whole) +
                             " lines not shown here while stderr took no more; ERROR.txt has the log's lines\n"
                             "tavi: after\n")
      return "no count once read";
    // Lines longer than PIPE_BUF, of parts that vary, whole into an empty pipe.
    std::string sent, parts[3];
    for (int n = 0; n < 3; ++n) {
      parts[0].assign(size_t(1000 + 3000 * n), 'a');
      parts[1].assign(size_t(5000 - 2000 * n), 'b');
      parts[2] = "\n";
      out.Send({parts[0], parts[1], parts[2]});
      sent += parts[0] + parts[1] + parts[2];
    }
    if (take(ends[0]) != sent) return "long lines not whole";
  }
  close(ends[0]);
  close(ends[1]);
  // A line longer than the pipe's room: the rest goes first. Two pages:
  // where poll is asked, room is a free page.
  if (pipe2(ends, O_CLOEXEC) != 0 || fcntl(ends[1], F_SETPIPE_SZ, 8192) < 8192) return "a small pipe";
  {
    const int room = fcntl(ends[1], F_GETPIPE_SZ);
    LineOutput out(ends[1]);
    const std::string long_line = std::string(static_cast<size_t>(room) + 1000, 'x') + "\n";
    out.Send({long_line});
    out.Send({"dropped\n"});
    if (take(ends[0]) != long_line.substr(0, static_cast<size_t>(room))) return "not the first part";
    out.Drain();
    out.Send({"next\n"});
    const std::string rest = take(ends[0]);
    if (rest != long_line.substr(static_cast<size_t>(room)) +
                    "tavi: 1 line not shown here while stderr took no more; ERROR.txt has the log's lines\n"
                    "next\n")
      return "the rest not first: " + std::to_string(rest.size()) + " bytes, ending " +
             rest.substr(rest.size() > 100 ? rest.size() - 100 : 0);
  }
  close(ends[0]);
  // A reader gone: dropped at once.
  {
    LineOutput out(ends[1]);
    for (int i = 0; i < 100; ++i) out.Send({line(i)});
    if (out.Dropped() != 100) return "reader gone: not dropped";
  }
  close(ends[1]);
  // A terminal nobody reads, then one stopped: never waits, drops.
  int master = -1, terminal = -1;
  if (!test::open_pseudo_terminal(master, terminal)) return "no terminal";
  {
    LineOutput out(terminal);
    for (int i = 0; i < 30000; ++i) out.Send({line(i)});
    if (out.Dropped() == 0) return "an unread terminal took 30000 lines";
    if (tcflow(terminal, TCOOFF) != 0) return "tcflow";
    take(master);
    const uint64_t dropped = out.Dropped();
    for (int i = 0; i < 100; ++i) out.Send({line(i)});
    if (out.Dropped() != dropped + 100) return "a stopped terminal took lines";
    if (fcntl(terminal, F_GETFL) & O_NONBLOCK) return "the terminal's own description made non-blocking";
  }
  close(terminal);
  close(master);
  return check_one_count_per_gap();
}

// pwritev2 fails as on a kernel that knows no RWF_NOWAIT for pipes.
bool refuse_pwritev2() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pwritev2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Without /proc (an empty folder over the process's /proc/self/fd, in a
// mount namespace of its own: run in a child), a pipe is written with
// writes that do not wait, or, on a kernel without them, in pieces of
// PIPE_BUF bytes once poll says there is room; a terminal through a
// description of its own, opened by its name. The checks above hold.
TEST_F(LineOutputTest, WithoutProcTheSameHolds) {
  for (const bool without_nowait : {false, true}) {
    SCOPED_TRACE(without_nowait ? "a kernel without RWF_NOWAIT for pipes" : "RWF_NOWAIT");
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      std::string said;
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("none", "/proc/self/fd", "tmpfs", 0, nullptr) != 0)
        said = std::string("skip: no mount namespace here: ") + std::strerror(errno);
      else if (without_nowait && !refuse_pwritev2())
        said = std::string("skip: no seccomp here: ") + std::strerror(errno);
      else
        said = check_without_proc();
      if (write(report[1], said.data(), said.size()) < 0) _exit(2);
      _exit(0);
    }
    close(report[1]);
    ASSERT_GT(pid, 0);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said.substr(6);
    EXPECT_EQ(said, "");
  }
}

}  // namespace
