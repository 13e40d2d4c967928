// The program on what it inherits or shares: standard descriptors closed at
// the start, a terminal or pipe nobody reads where /proc cannot reopen it, a
// dialog helper over a stderr nobody reads, and one game folder reached by
// another path while it plays. No display needed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/codepage.h"
#include "tests/app/game_folder_test.h"
#include "tests/support/log_lines.h"
#include "tests/support/minimal_game.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

// Named: the suite's files are built as one unit.
namespace descriptors_test {

namespace fs = std::filesystem;

// Log lines of nearly 2 KB of q's each (the letter that stopped the close
// signal's reader): the data files lie seven folders of 255 q's deep, so a
// line is 2,048 bytes on stderr and two fill a pipe's page to the last
// byte; 50 lines, as many different texts as the log says at once
// (LogCollapse::kNewAtOnce), make 100 KB, more than a pipe holds. The data
// files are numbered from kFirst, all with three digits.
constexpr int kFirst = 100;
constexpr int kLines = 50;
const std::string kQs(204, 'q');

std::string deep() {
  std::string path;
  for (int i = 0; i < 7; ++i) path += std::string(255, 'q') + "/";
  return path;
}
const std::string kDeep = deep();

// QFlood(from, to) logs one line for each data file it reads (each said
// as saved in UTF-8), QVary(from, to) the same for files of other names,
// of lengths that vary; no run of q's in the script itself.
const std::string kBoot = std::string(test::kMinimalBoot) + test::kTraceFunction + test::kWaitForFunction +
    "local deep = \"\";\n"
    "for (local d = 0; d < 7; d++) { for (local i = 0; i < 255; i++) deep += \"q\"; deep += \"/\"; }\n"
    "::Deep <- deep;\n"
    "function QFlood(from, to) {\n"
    "  local q = \"\";\n"
    "  for (local i = 0; i < 204; i++) q += \"q\";\n"
    "  for (local i = from; i < to; i++) data(Deep + q + i + \".txt\");\n"
    "}\n"
    "function QVary(from, to) {\n"
    "  for (local i = from; i < to; i++) {\n"
    "    local q = \"\";\n"
    "    for (local k = 0; k < i % 151; k++) q += \"q\";\n"
    "    data(Deep + q + i + \".txt\");\n"
    "  }\n"
    "}\n";

// static.sav with the read mark ("s", 1) the stories set.
std::string marked_static() { return test::static_sav(test::read_run("s", 1, 1)); }

// QFlood's arguments for every data file.
const std::string kRange = std::to_string(kFirst) + ", " + std::to_string(kFirst + kLines);

std::string flood_line(int i) { return kDeep + kQs + std::to_string(i) + ".txt: saved as UTF-8; data files are CP932"; }
std::string varied_name(int i) { return kDeep + std::string(size_t(i % 151), 'q') + std::to_string(i) + ".txt"; }
std::string varied_line(int i) { return varied_name(i) + ": saved as UTF-8; data files are CP932"; }

// What a child does before it runs the program: null, or the step that
// failed (errno says why). Only system calls: the child of a threaded process.
using InChild = std::function<const char*()>;

class Descriptors : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    Write("system/boot.nut", kBoot);
    for (int i = kFirst; i < kFirst + kLines; ++i) {
      Write("system/" + kDeep + kQs + std::to_string(i) + ".txt", "\xE6\x97\xA5");  // 日 in UTF-8
      Write("system/" + varied_name(i), "\xE6\x97\xA5");  // 日 in UTF-8
    }
  }

  // The program on `folder` with `in_child` run before it; -1, with the
  // step that failed and why in `refused`, when it could not be started.
  pid_t Start(const std::string& folder, const InChild& in_child, std::string& refused) {
    std::vector<std::string> env;
    std::vector<std::string> extra = Env();
    extra.insert(extra.end(), more_env_.begin(), more_env_.end());
    for (char** e = environ; *e; ++e) {
      const std::string name = std::string(*e).substr(0, std::string(*e).find('=') + 1);
      bool replaced = false;
      for (const std::string& x : extra) replaced |= x.rfind(name, 0) == 0;
      if (!replaced) env.emplace_back(*e);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = TAVI_PROGRAM, game = folder;
    char* argv[] = {program.data(), game.data(), nullptr};
    // The child says on this pipe which step failed; an exec closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
      close(report[0]);
      const char* failed = in_child();
      if (!failed) {
        execve(program.c_str(), argv, envp.data());
        failed = "execve";
      }
      const int error = errno;
      if (write(report[1], &error, sizeof error) < 0 || write(report[1], failed, std::strlen(failed)) < 0) {
      }
      _exit(127);
    }
    close(report[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = read(report[0], buf, sizeof buf)) != 0;)
      if (n > 0) said.append(buf, size_t(n));
      else if (errno != EINTR) break;
    close(report[0]);
    if (pid < 0 || said.size() < sizeof(int)) return pid;
    int error = 0;
    std::memcpy(&error, said.data(), sizeof error);
    refused = said.substr(sizeof error) + ": " + std::strerror(error);
    test::finish(pid);
    return -1;
  }

  // Every line in ERROR.txt, the save whole.
  void ExpectLoggedAndSaved(int lines) {
    EXPECT_TRUE(Read("save/static.sav") == marked_static()) << "static.sav lost, not whole or written into";
    const std::vector<std::string> logged = Logged();
    ASSERT_EQ(logged.size(), static_cast<size_t>(lines));
    for (int i = 0; i < lines; ++i) ASSERT_EQ(logged[i], flood_line(kFirst + i)) << i;
  }

  // Files under the test's folder (the game's, the lock's) that hold a
  // log line, ERROR.txt left out.
  std::vector<std::string> FilesWithTheLog() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(cwd_)) {
      if (!entry.is_regular_file() || entry.path() == game_ + "/ERROR.txt") continue;
      if (test::read_file(entry.path()).find(kQs.substr(0, 16)) != std::string::npos) found.push_back(entry.path());
    }
    return found;
  }

  std::string LockFile() const {
    for (const auto& entry : fs::directory_iterator(cwd_))
      if (entry.path().filename().string().rfind("TAVIRO_SYSTEM-", 0) == 0) return entry.path();
    return {};
  }

  bool WaitForTrace(const std::string& line) const { return test::wait_for_line(game_ + "/trace.txt", line); }

  std::vector<std::string> more_env_;
};

// `tavi GAME 2>&-`, `1>&- 2>&-`, `<&- 1>&- 2>&-`: what the program opens
// takes none of the numbers, so its log reaches no file it made (the
// close signal's pipe, the lock file, the save) and the game ends by its
// own `.quit`, its lock free again.
TEST_F(Descriptors, ClosedStandardDescriptorsAreNoneOfTheProgramsFiles) {
  Write("script/story.txt", ".system\nIsReaded(\"s\", 1);\nQFlood(" + kRange + ");\nTrace(\"flooded\");\n.end\n.quit\n");
  const struct {
    const char* what;
    int lowest_closed;
  } cases[] = {{"2>&-", 2}, {"1>&- 2>&-", 1}, {"<&- 1>&- 2>&-", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(game_ + "/ERROR.txt");
    fs::remove(game_ + "/trace.txt");
    fs::remove(game_ + "/save/static.sav");
    std::string refused;
    const int lowest = c.lowest_closed;
    const pid_t pid = Start(game_, [lowest]() -> const char* {
      for (int fd = lowest; fd <= 2; ++fd) close(fd);
      return nullptr;
    }, refused);
    ASSERT_GT(pid, 0) << refused;
    EXPECT_EQ(test::finish(pid), 0) << "did not end by itself";
    EXPECT_EQ(Read("trace.txt"), "flooded\n");
    ExpectLoggedAndSaved(kLines);
    EXPECT_EQ(FilesWithTheLog(), std::vector<std::string>{});
    const std::string lock = LockFile();
    ASSERT_FALSE(lock.empty()) << "no lock file";
    EXPECT_EQ(fs::file_size(lock), 0u) << lock;
  }
}

// Where /proc cannot reopen stderr (its fd folder hidden by an empty one,
// as in a container without /proc), a terminal (cooked, as a shell leaves
// it) or a pipe that nobody reads, or a terminal whose output is stopped
// (Ctrl-S), still holds nothing up: the game plays to its end with 50
// texts of as many lengths met ten times each (some 120 KB of lines on
// stderr, the texts and the counts of their repeats), the log whole in
// ERROR.txt, and the first lines reach a reader that is not stopped. A terminal that cannot be found by
// its name either (/dev/pts hidden too) is shown nothing.
TEST_F(Descriptors, NobodyReadingWithoutProcHoldsNothingUp) {
  Write("script/story.txt", ".system\nIsReaded(\"s\", 1);\nfor (local n = 0; n < 10; n++) QVary(" + kRange +
                                ");\nTrace(\"flooded\");\n.end\n.quit\n");
  const struct {
    const char* what;
    bool terminal;
    bool stopped;
    bool name_hidden;
    bool shown;
  } cases[] = {
      {"a pipe", false, false, false, true},
      {"a terminal", true, false, false, true},
      {"a stopped terminal", true, true, false, false},
      {"a terminal not found by its name", true, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(game_ + "/ERROR.txt");
    fs::remove(game_ + "/trace.txt");
    fs::remove(game_ + "/save/static.sav");
    int reader = -1, out = -1;
    if (c.terminal) {
      ASSERT_TRUE(test::open_pseudo_terminal(reader, out));
      termios cooked{};
      ASSERT_EQ(tcgetattr(out, &cooked), 0);
      cooked.c_oflag |= OPOST | ONLCR;
      ASSERT_EQ(tcsetattr(out, TCSANOW, &cooked), 0);
      if (c.stopped) {
        ASSERT_EQ(tcflow(out, TCOOFF), 0);
      }
    } else {
      int ends[2];
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      reader = ends[0];
      out = ends[1];
    }
    std::string refused;
    const bool name_hidden = c.name_hidden;
    const pid_t pid = Start(game_, [out, name_hidden]() -> const char* {
      if (unshare(CLONE_NEWNS) != 0) return "unshare";
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mount --make-rprivate /";
      // The program's own process keeps this number through the exec.
      if (mount("none", "/proc/self/fd", "tmpfs", 0, nullptr) != 0) return "mount tmpfs /proc/self/fd";
      if (name_hidden && mount("none", "/dev/pts", "tmpfs", 0, nullptr) != 0) return "mount tmpfs /dev/pts";
      if (dup2(out, 1) < 0 || dup2(out, 2) < 0) return "dup2";
      return nullptr;
    }, refused);
    close(out);
    if (pid < 0) {
      close(reader);
      GTEST_SKIP() << "no mount namespace here: " << refused;
    }
    const int status = test::finish(pid);
    EXPECT_EQ(status, 0) << "held up by an unread stderr";
    EXPECT_EQ(Read("trace.txt"), "flooded\n");
    EXPECT_TRUE(Read("save/static.sav") == marked_static()) << "static.sav lost or not whole";
    const std::vector<std::string> logged = Logged();
    // Each text has its own line and every time it was met is told: by its
    // lines and counts, or by the count in all the exit gives the rest.
    std::map<std::string, int> met = test::times_met(logged);
    int in_all = 0;
    for (const std::string& line : logged) {
      int times = 0, texts = 0;
      if (std::sscanf(line.c_str(), "repeated %d times in all: %d more texts", &times, &texts) == 2) {
        in_all += times;
        met.erase(line);
      }
    }
    int told = in_all;
    for (int i = kFirst; i < kFirst + kLines; ++i) {
      EXPECT_GE(met[varied_line(i)], 1) << i;
      told += met[varied_line(i)];
    }
    EXPECT_EQ(met.size(), static_cast<size_t>(kLines)) << "a line of something else";
    EXPECT_EQ(told, 10 * kLines);
    char first[64] = {};
    pollfd readable{reader, POLLIN, 0};
    if (c.shown) {
      ASSERT_GT(read(reader, first, sizeof first - 1), 0);
      EXPECT_EQ(std::string(first).substr(0, 16), "tavi: " + kQs.substr(0, 10));
    } else {
      poll(&readable, 1, 0);  // POLLHUP alone: the program has closed its end
      EXPECT_FALSE(readable.revents & POLLIN) << "shown after all";
    }
    close(reader);
  }
}

// The save dialog's helper writes a megabyte of warnings to its stderr
// while the game's own stderr is a pipe nobody reads, full of the log: the
// helper's answer still reaches the game, and a helper killed after its
// warnings is a cancelled dialog; the game plays to its end either way.
TEST_F(Descriptors, ADialogHelperIsNotHeldUpByTheGamesStderr) {
  const std::string bin = cwd_ + "/bin";
  fs::create_directories(bin);
  more_env_ = {"PATH=" + bin + ":" + std::getenv("PATH"), "DISPLAY=:77"};
  Write("script/story.txt", ".system\nIsReaded(\"s\", 1);\nQFlood(" + kRange + ");\nTrace(\"flooded\");\n"
                                "Trace(SaveDialog(\"export\", \"a.sav\") == \"\" ? \"cancelled\" : \"answered\");\n"
                                ".end\n.quit\n");
  const struct {
    const char* what;
    std::string then;
    const char* trace;
  } cases[] = {
      {"answers", "printf '%s\\n' '" + cwd_ + "/chosen'\n", "flooded\nanswered\n"},
      {"is killed", "kill -9 $$\n", "flooded\ncancelled\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(game_ + "/ERROR.txt");
    fs::remove(game_ + "/trace.txt");
    fs::remove(game_ + "/save/static.sav");
    test::write_file(bin + "/zenity", "#!/bin/sh\nhead -c 1048576 /dev/zero | tr '\\0' w >&2\n" + c.then);
    fs::permissions(bin + "/zenity", fs::perms::owner_all);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::string refused;
    const int out = ends[1];
    const pid_t pid = Start(game_, [out]() -> const char* {
      return dup2(out, 1) < 0 || dup2(out, 2) < 0 ? "dup2" : nullptr;
    }, refused);
    close(out);
    ASSERT_GT(pid, 0) << refused;
    EXPECT_EQ(test::finish(pid), 0) << "the dialog did not answer";
    EXPECT_EQ(Read("trace.txt"), c.trace);
    ExpectLoggedAndSaved(kLines);
    close(ends[0]);
  }
}

// The game started again, while it plays, through a symbolic link to its
// folder or a bind mount of it: the same game, so the second start says a
// copy is running and ends. Another folder is another game.
TEST_F(Descriptors, AnotherPathToThePlayingGameIsTheSameGame) {
  Write("script/story.txt", ".system\nIsReaded(\"s\", 1);\nTrace(\"playing\");\nWaitFor(\"go\");\n.end\n.quit\n");
  std::string refused;
  const pid_t first = Start(game_, [] { return static_cast<const char*>(nullptr); }, refused);
  ASSERT_GT(first, 0) << refused;
  ASSERT_TRUE(WaitForTrace("playing"));
  const std::string link = cwd_ + "/link", bound = cwd_ + "/bound", errors = cwd_ + "/stderr.txt";
  fs::create_directory_symlink(game_, link);
  fs::create_directory(bound);
  const struct {
    const char* what;
    std::string folder;
    bool mounted;
  } cases[] = {{"a symbolic link", link, false}, {"a bind mount", bound, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(errors);
    const std::string game = game_, folder = c.folder;
    const bool mounted = c.mounted;
    const pid_t second = Start(folder, [&]() -> const char* {
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || dup2(fd, 2) < 0) return "open stderr.txt";
      if (!mounted) return nullptr;
      if (unshare(CLONE_NEWNS) != 0) return "unshare";
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mount --make-rprivate /";
      if (mount(game.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return "mount --bind";
      return nullptr;
    }, refused);
    if (second < 0 && mounted) {
      std::printf("skipped: no bind mount here: %s\n", refused.c_str());
      continue;
    }
    ASSERT_GT(second, 0) << refused;
    EXPECT_EQ(test::finish(second, 30000), 0) << "a second copy played";
    EXPECT_EQ(test::read_file(errors), "tavi: a copy of this game is already running\n");
  }
  EXPECT_EQ(Read("trace.txt"), "playing\n");
  Write("go", "");
  EXPECT_EQ(test::finish(first), 0);
  EXPECT_TRUE(Read("save/static.sav") == marked_static());
}

}  // namespace descriptors_test
