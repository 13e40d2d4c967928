// The program with a stderr that takes no more: a pipe a launcher holds and
// never reads, a reader that leaves after one line (`2>&1 | head -n 1`), a
// terminal whose output is stopped (Ctrl-S). The game plays on, closes when
// asked and keeps its save; ERROR.txt keeps every line. And a text the game
// repeats is counted without holding back a different one. No display
// needed.
//
// The floods stay within the texts the log says at once (LogCollapse::
// kNewAtOnce) and make their bytes with long lines: each data file lies
// seven folders of 255 letters deep, 2,048 bytes a line on stderr, so 49
// lines overfill a 64 KB pipe and two fill a page to the last byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/codepage.h"
#include "tests/app/game_folder_test.h"
#include "tests/support/log_lines.h"
#include "tests/support/minimal_game.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFlood = 50;

// Flood(from, to) logs one line for each data file it reads (each said as
// saved in UTF-8); WaitFor(name) waits for the test to make a file.
const std::string kBoot = std::string(test::kMinimalBoot) + test::kTraceFunction + test::kWaitForFunction +
    "local deep = \"\";\n"
    "for (local d = 0; d < 7; d++) { for (local i = 0; i < 255; i++) deep += \"u\"; deep += \"/\"; }\n"
    "for (local i = 0; i < 205; i++) deep += \"u\";\n"
    "::Deep <- deep;\n"
    "function Flood(from, to) { for (local i = from; i < to; i++) data(Deep + (i < 10 ? \"0\" : \"\") + i + \".txt\"); }\n";

// static.sav with the read mark ("s", 1) the stories set.
std::string marked_static() { return test::static_sav(test::read_run("s", 1, 1)); }

// Data file i: seven folders of 255 u's, then 205 u's and i in two digits.
std::string data_name(int i) {
  std::string path;
  for (int k = 0; k < 7; ++k) path += std::string(255, 'u') + "/";
  return path + std::string(205, 'u') + (i < 10 ? "0" : "") + std::to_string(i) + ".txt";
}

std::string flood_line(int i) { return data_name(i) + ": saved as UTF-8; data files are CP932"; }

class BlockedStderr : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    Write("system/boot.nut", kBoot);
    for (int i = 0; i < kFlood; ++i) Write("system/" + data_name(i), "\xE6\x97\xA5");  // 日 in UTF-8
  }

  // The program on the game, stdout and stderr both on `out`.
  pid_t Start(int out) { return test::spawn_onto(TAVI_PROGRAM, {game_}, Env(), out); }

  // The program with stdout and stderr on a pipe; its reading end in `reader`.
  pid_t StartOnPipe(int& reader) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    const pid_t pid = Start(ends[1]);
    close(ends[1]);
    reader = ends[0];
    return pid;
  }

  bool WaitForTrace(const std::string& line) const { return test::wait_for_line(game_ + "/trace.txt", line); }

  // The game played to its end: the trace, its save and every line logged.
  void ExpectPlayedThrough(const std::string& trace, int lines) {
    EXPECT_EQ(Read("trace.txt"), trace);
    EXPECT_TRUE(Read("save/static.sav") == marked_static()) << "static.sav lost or not whole";
    const std::vector<std::string> logged = Logged();
    ASSERT_EQ(logged.size(), static_cast<size_t>(lines));
    for (int i = 0; i < lines; ++i) ASSERT_EQ(logged[i], flood_line(i)) << i;
  }

};

// A pipe filled but for `free` bytes, which its last page keeps; what was
// written in `filled`.
bool nearly_full_pipe(int ends[2], size_t free, std::string& filled) {
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  filled.assign(static_cast<size_t>(fcntl(ends[1], F_GETPIPE_SZ)) - free, 'f');
  return write(ends[1], filled.data(), filled.size()) == static_cast<ssize_t>(filled.size());
}

enum class Reading { kWhatIsThere, kFirstLine };

// What the pipe gives: everything there is now, without waiting; or, waiting
// for it, its first line and not a byte more (the rest stays in the pipe).
std::string read_pipe(int fd, Reading reading) {
  const bool line = reading == Reading::kFirstLine;
  std::string got;
  char buf[4096];
  pollfd ready{fd, POLLIN, 0};
  while (!(line && got.find('\n') != std::string::npos)) {
    if (!line && poll(&ready, 1, 0) != 1) break;
    const ssize_t n = read(fd, buf, line ? 1 : sizeof buf);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  return got;
}

// A pipe held open and never read, 90 KB of lines into it: the game plays on
// and ends by its own `.quit`, or closes when asked (SIGTERM, SIGHUP) while
// the pipe is full; static.sav is written either way.
TEST_F(BlockedStderr, APipeNeverReadHoldsNothingUp) {
  const struct {
    const char* what;
    int signal;
  } cases[] = {{".quit", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(game_ + "/ERROR.txt");
    fs::remove(game_ + "/trace.txt");
    fs::remove(game_ + "/save/static.sav");
    Write("script/story.txt", std::string(".system\nIsReaded(\"s\", 1);\nFlood(0, 50);\nTrace(\"flooded\");\n") +
                                  (c.signal ? "while (!InRestore()) wait(100);\n" : "") + ".end\n.quit\n");
    int reader = -1;
    const pid_t pid = StartOnPipe(reader);
    ASSERT_GT(pid, 0);
    if (c.signal) {
      EXPECT_TRUE(WaitForTrace("flooded")) << "held up by stderr";
      kill(pid, c.signal);
    }
    EXPECT_EQ(test::finish(pid), 0);
    ExpectPlayedThrough("flooded\n", kFlood);
    close(reader);
  }
}

// Read late: what got through is the log's first lines, whole and in
// order; once the pipe is read, the next line follows the count of those
// not shown, and the lines shown and counted make up the log. The last
// line is the 50th text, which the log says at once whenever it comes.
TEST_F(BlockedStderr, LinesNotShownAreCountedOnceThePipeIsRead) {
  Write("script/story.txt",
        ".system\nIsReaded(\"s\", 1);\nFlood(0, 49);\nTrace(\"flooded\");\nWaitFor(\"go\");\nFlood(49, 50);\n"
        ".end\n.quit\n");
  int reader = -1;
  const pid_t pid = StartOnPipe(reader);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitForTrace("flooded")) << "held up by stderr";
  std::string said = read_pipe(reader, Reading::kWhatIsThere);
  Write("go", "");
  const int status = test::finish(pid);
  said += read_pipe(reader, Reading::kWhatIsThere);
  close(reader);
  EXPECT_EQ(status, 0);
  ExpectPlayedThrough("flooded\n", kFlood);
  // The count is said once the pipe has room, by the pump while the game
  // waits or before the next line.
  const size_t notice = said.find("lines not shown here");
  ASSERT_NE(notice, std::string::npos) << said.substr(said.size() > 500 ? said.size() - 500 : 0);
  const std::string before = said.substr(0, said.rfind('\n', notice) + 1);
  const size_t shown = static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  std::string expected;
  for (size_t i = 0; i < shown; ++i) expected += "tavi: " + flood_line(int(i)) + "\n";
  expected += "tavi: " + std::to_string(kFlood - 1 - shown) +
              " lines not shown here while stderr took no more; ERROR.txt has the log's lines\n"
              "tavi: " + flood_line(kFlood - 1) + "\n";
  EXPECT_TRUE(said == expected) << shown << " lines shown, then:\n" << said.substr(before.size());
}

// A pipe whose pages are all taken, the last with 300 bytes free: a line
// (2 KB) does not fit there, the count of lines not shown would. The lines
// dropped while the pipe stays so, and while the game waits and pumps, are
// one gap, said once with the whole count when the pipe is read.
TEST_F(BlockedStderr, OneGapIsOneCountWhenAPageKeepsAFewBytesFree) {
  Write("script/story.txt",
        ".system\nIsReaded(\"s\", 1);\nFlood(0, 10);\nwait(200);\nFlood(10, 20);\nTrace(\"flooded\");\n"
        "WaitFor(\"go\");\nFlood(20, 21);\n.end\n.quit\n");
  int ends[2];
  std::string filled;
  ASSERT_TRUE(nearly_full_pipe(ends, 300, filled));
  const pid_t pid = Start(ends[1]);
  close(ends[1]);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitForTrace("flooded")) << "held up by stderr";
  std::string said = read_pipe(ends[0], Reading::kWhatIsThere);
  Write("go", "");
  const int status = test::finish(pid);
  said += read_pipe(ends[0], Reading::kWhatIsThere);
  close(ends[0]);
  EXPECT_EQ(status, 0);
  ExpectPlayedThrough("flooded\n", 21);
  ASSERT_EQ(said.substr(0, filled.size()), filled);
  EXPECT_EQ(said.substr(filled.size()),
            "tavi: 20 lines not shown here while stderr took no more; ERROR.txt has the log's lines\n"
            "tavi: " + flood_line(20) + "\n");
}

// The same pipe, still unread when the game ends: no line follows the gap,
// so at the exit the count goes alone into the bytes the last page keeps;
// read after the exit, the pipe says how many lines it did not take.
TEST_F(BlockedStderr, AtTheExitTheCountGoesAloneWhereItFits) {
  Write("script/story.txt", ".system\nIsReaded(\"s\", 1);\nFlood(0, 20);\nTrace(\"flooded\");\n.end\n.quit\n");
  int ends[2];
  std::string filled;
  ASSERT_TRUE(nearly_full_pipe(ends, 300, filled));
  const pid_t pid = Start(ends[1]);
  close(ends[1]);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(test::finish(pid), 0);
  const std::string said = read_pipe(ends[0], Reading::kWhatIsThere);
  close(ends[0]);
  ExpectPlayedThrough("flooded\n", 20);
  ASSERT_EQ(said.substr(0, filled.size()), filled);
  EXPECT_EQ(said.substr(filled.size()),
            "tavi: 20 lines not shown here while stderr took no more; ERROR.txt has the log's lines\n");
}

// `tavi GAME 2>&1 | head -n 1`: the reader leaves after the first line and
// the game plays on to its end, exit status 0, static.sav written.
TEST_F(BlockedStderr, AReaderThatLeavesEndsNothing) {
  Write("script/story.txt",
        ".system\nIsReaded(\"s\", 1);\nFlood(0, 1);\nWaitFor(\"go\");\nFlood(1, 50);\nTrace(\"after\");\n"
        ".end\n.quit\n");
  int reader = -1;
  const pid_t pid = StartOnPipe(reader);
  ASSERT_GT(pid, 0);
  const std::string first = read_pipe(reader, Reading::kFirstLine);
  close(reader);
  Write("go", "");
  EXPECT_EQ(first, "tavi: " + flood_line(0) + "\n");
  EXPECT_EQ(test::finish(pid), 0) << "128 + 13 is SIGPIPE";
  ExpectPlayedThrough("after\n", kFlood);
}

// A terminal whose output is stopped (Ctrl-S) and never started again: the
// game plays to its end.
TEST_F(BlockedStderr, AStoppedTerminalHoldsNothingUp) {
  Write("script/story.txt", ".system\nIsReaded(\"s\", 1);\nFlood(0, 50);\nTrace(\"after\");\n.end\n.quit\n");
  int master = -1, terminal = -1;
  ASSERT_TRUE(test::open_pseudo_terminal(master, terminal));
  ASSERT_EQ(tcflow(terminal, TCOOFF), 0);
  const pid_t pid = Start(terminal);
  close(terminal);
  EXPECT_EQ(test::finish(pid), 0);
  ExpectPlayedThrough("after\n", kFlood);
  close(master);
}

// `stty tostop; tavi GAME &`: the game in a background job of the terminal
// it writes to, which stops such a job at its first write (SIGTTOU). The
// game plays to its end all the same, its lines kept for ERROR.txt.
TEST_F(BlockedStderr, ABackgroundJobOfATerminalWithTostopPlaysOn) {
  Write("script/story.txt", ".system\nIsReaded(\"s\", 1);\nFlood(0, 50);\nTrace(\"after\");\n.end\n.quit\n");
  int master = -1, terminal = -1;
  ASSERT_TRUE(test::open_pseudo_terminal(master, terminal));
  const std::string program = TAVI_PROGRAM;
  std::vector<std::string> env = Env();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), game_.data(), nullptr};
  // A session on the terminal, as a shell's; the game a job out of its
  // foreground. Exit 99: the job was stopped.
  const pid_t session = fork();
  ASSERT_GE(session, 0);
  if (session == 0) {
    termios mode{};
    if (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0 || tcgetattr(terminal, &mode) != 0) _exit(98);
    mode.c_lflag |= TOSTOP;
    if (tcsetattr(terminal, TCSANOW, &mode) != 0) _exit(98);
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      const int nothing = open("/dev/null", O_RDONLY);
      dup2(nothing, 0);
      dup2(terminal, 1);
      dup2(terminal, 2);
      execve(argv[0], argv, envp.data());
      _exit(97);
    }
    int status = 0;
    if (job < 0 || waitpid(job, &status, WUNTRACED) != job) _exit(98);
    if (WIFSTOPPED(status)) {
      kill(job, SIGKILL);
      waitpid(job, nullptr, 0);
      _exit(99);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 96);
  }
  close(terminal);
  EXPECT_EQ(test::finish(session), 0) << "99: the game was stopped by its write to the terminal";
  ExpectPlayedThrough("after\n", kFlood);
  close(master);
}

// A text repeated in a loop is counted, a different one between the
// repeats is written after the count of those before it, and every time
// each was met is told by the lines, on stderr as in ERROR.txt, in order.
TEST_F(BlockedStderr, ARepeatIsCountedAndADifferentTextIsNotHeldBack) {
  Write("script/story.txt",
        ".system\nIsReaded(\"s\", 1);\nfor (local i = 0; i < 200; i++) Flood(0, 1);\nFlood(1, 2);\n"
        "for (local i = 0; i < 200; i++) Flood(0, 1);\n.end\n.quit\n");
  const std::string errors = cwd_ + "/stderr.txt";
  EXPECT_EQ(test::finish(test::spawn(TAVI_PROGRAM, {game_}, Env(), "", errors)), 0);
  const std::vector<std::string> logged = Logged();
  EXPECT_LT(logged.size(), 20u);
  EXPECT_EQ(test::times_met(logged), (std::map<std::string, int>{{flood_line(0), 400}, {flood_line(1), 1}}));
  const auto other = std::find(logged.begin(), logged.end(), flood_line(1));
  ASSERT_NE(other, logged.end());
  EXPECT_EQ(test::times_met({logged.begin(), other})[flood_line(0)], 200) << "counted before the other text";
  std::string said;
  for (const std::string& line : logged) said += "tavi: " + line + "\n";
  EXPECT_EQ(test::read_file(errors), said);
}

}  // namespace
