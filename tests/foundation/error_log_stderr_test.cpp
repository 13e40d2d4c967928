// Lines to a descriptor that takes no more: a pipe nobody reads, one whose
// reader has gone, a terminal whose output is stopped. The sender never
// waits; what gets through is whole lines in order, then the count of those
// dropped, once the descriptor takes lines again.
#include "foundation/error_log_stderr.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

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

}  // namespace
