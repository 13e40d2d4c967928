// How the real program ends, under Xvfb: however it was started (a
// terminal, a pipe nobody reads, `| head -n 1`, standard descriptors closed,
// no /proc), however it was closed (the close button, SIGTERM, SIGINT,
// SIGHUP, two SIGTERMs close together) and whatever its script does then
// (returns at wait()'s 0, waits on, only sleeps, only computes, cleans up
// within the grace or past it). Each cell checks the exit within the grace,
// its status, the one line naming the code, static.sav, and that no file but
// ERROR.txt holds a line of the log. The whole product is long: the cells
// are pairwise, every pair of two dimensions in some cell. Beside the
// matrix, the named cases of the close: a title that only sleeps between
// frames, fades paced by wait() and Sleep(), a 10 s clean-up, a clean-up
// beside busy loops, a story loop run through ScriptEval.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/little_endian.h"
#include "foundation/timer.h"
#include "tests/support/busy_loops.h"
#include "tests/support/close_request.h"
#include "tests/support/minimal_game.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

extern char** environ;

namespace {

// The grace the game's code has after a close, and what a busy CI machine
// may add to the shutdown after it.
constexpr uint32_t kGraceMs = 5000;
constexpr uint32_t kMarginMs = 7000;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

enum class Start { kTerminal, kUnreadPipe, kHead, kNoStderr, kNoStdoutStderr, kNoStdio, kNoProc };
enum class Close { kButton, kTerm, kInt, kHup, kTwoTerms };

const char* name_of(Start start) {
  switch (start) {
    case Start::kTerminal: return "a terminal nobody reads";
    case Start::kUnreadPipe: return "a pipe nobody reads";
    case Start::kHead: return "| head -n 1";
    case Start::kNoStderr: return "2>&-";
    case Start::kNoStdoutStderr: return "1>&- 2>&-";
    case Start::kNoStdio: return "<&- 1>&- 2>&-";
    case Start::kNoProc: return "no /proc/self/fd, a terminal nobody reads";
  }
  return "";
}

const char* name_of(Close close) {
  switch (close) {
    case Close::kButton: return "the close button";
    case Close::kTerm: return "SIGTERM";
    case Close::kInt: return "SIGINT";
    case Close::kHup: return "SIGHUP";
    case Close::kTwoTerms: return "two SIGTERMs 10 ms apart";
  }
  return "";
}

// What the script does once it is ready for the close.
struct Behaviour {
  const char* what;
  std::string code;
  int status;
  const char* last_file = nullptr;  // what a clean-up that finishes writes last
};

const std::string kWaitsWell = "while (wait(-1)) {}";

const Behaviour kBehaviours[] = {
    {"returns at wait()'s 0", kWaitsWell, 0},
    {"ignores wait()'s 0, inside try", "while (true) try { wait(16); } catch (e) {}", 1},
    {"only sleeps, inside try", "while (true) try { Sleep(20); } catch (e) {}", 1},
    {"only computes, inside try", "while (true) try { local x = 0; while (true) ++x; } catch (e) {}", 1},
    {"cleans up within the grace, paced by wait() and Sleep()",
     kWaitsWell + "\nlocal t = Timer();\nwhile (t.Get() < 2000) { wait(16); Sleep(4); }\nfile(\"cleaned\", \"w\");", 0,
     "cleaned"},
    {"cleans up past the grace", kWaitsWell + "\nlocal t = Timer();\nwhile (t.Get() < 10000) Sleep(20);\n"
                                              "file(\"cleaned\", \"w\");",
     1},
};

const std::string kStopped = "after the game was closed: it is stopped";

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// One program on a folder of its own, with its own player's folders (and so
// its own lock), started one way.
struct Program {
  std::string dir, game;
  pid_t pid = -1;
  pid_t reader = -1;  // `head -n 1`
  int kept = -1;      // the end nobody reads: a terminal's master, a pipe's reading end
  int status = -1;
  Timer since_close;
  uint32_t took = 0;  // from the close to the exit seen
  bool watched = false;  // its exit awaited from the close on, so `took` is its own
  std::string window;    // its window, found before any of its batch closes
};

class ClosingTest : public testing::Test {
protected:
  void SetUp() override {
    char buf[4096];
    cwd_ = getcwd(buf, sizeof buf) ? buf : ".";
    server_ = std::make_unique<test::Xvfb>("1280x1024x24");
    ASSERT_TRUE(server_->running()) << "Xvfb did not start";
    setenv("DISPLAY", server_->display().c_str(), 1);  // for xdotool
  }
  void TearDown() override {
    for (Program& run : runs_) Reap(run);
  }

  // A cell's program; its start.txt counts the runs in G6 and ends in a
  // line the story never reaches when the script ends it.
  Program& Launch(const std::string& name, Start start, const std::string& code,
              const std::vector<std::pair<std::string, std::string>>& files = {}) {
    Program& run = runs_.emplace_back();
    run.dir = cwd_ + "/" + name;
    run.game = run.dir + "/game";
    std::filesystem::create_directories(run.game + "/save");
    std::filesystem::create_directories(run.game + "/script");
    // A boot script among the files is run first, as games run theirs.
    const bool boot = std::any_of(files.begin(), files.end(), [](const auto& f) { return f.first == "system/boot.nut"; });
    test::write_file(run.game + "/script/start.txt", std::string(boot ? ".system boot.nut\n" : "") +
                                                         ".var G6 n\n?n = n + 1\n.system\nfile(\"ready\", \"w\");\n" +
                                                         code + "\n.end\n?n = 100\n");
    for (const auto& [file, bytes] : files) {
      std::filesystem::create_directories(std::filesystem::path(run.game + "/" + file).parent_path());
      test::write_file(run.game + "/" + file, bytes);
    }
    std::vector<std::string> env = {"SDL_VIDEODRIVER=" + video_driver_, "SDL_AUDIODRIVER=dummy",
                                    "DISPLAY=" + server_->display(), "XDG_RUNTIME_DIR=" + run.dir,
                                    "HOME=" + run.dir,           "XDG_DATA_HOME=" + run.dir,
                                    "XDG_CONFIG_HOME=" + run.dir,
                                    // A sanitizer's report is a status no cell expects.
                                    "ASAN_OPTIONS=detect_leaks=0:exitcode=86"};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    for (const char* keep : {"LSAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* value = std::getenv(keep)) env.push_back(std::string(keep) + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Another build's program may be named, to show a cell failing there.
    const char* other = std::getenv("TAVI_CLOSING_PROGRAM");
    std::string program = other && *other ? other : TAVI_PROGRAM, game = run.game;
    std::string unshare = "unshare", m = "-m", sh = "/bin/sh", c = "-c",
                mount = "mount -t tmpfs none /proc/self/fd && exec \"$0\" \"$1\"";
    std::vector<char*> argv = start == Start::kNoProc
                                  ? std::vector<char*>{unshare.data(), m.data(), sh.data(), c.data(), mount.data(),
                                                       program.data(), game.data(), nullptr}
                                  : std::vector<char*>{program.data(), game.data(), nullptr};
    // The descriptors the program gets as 1 and 2; -1 for closed.
    int out = -1;
    switch (start) {
      case Start::kTerminal:
      case Start::kNoProc: {
        int terminal = -1;
        EXPECT_TRUE(test::open_pseudo_terminal(run.kept, terminal));
        out = terminal;
        break;
      }
      case Start::kUnreadPipe:
      case Start::kHead: {
        int ends[2];
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        run.kept = ends[0];
        out = ends[1];
        break;
      }
      default: break;
    }
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    run.pid = fork();
    if (run.pid == 0) {
      if (chdir(run.dir.c_str()) != 0) _exit(127);
      dup2(null, 0);
      dup2(out >= 0 ? out : null, 1);
      dup2(out >= 0 ? out : null, 2);
      if (start == Start::kNoStderr || start == Start::kNoStdoutStderr || start == Start::kNoStdio) close(2);
      if (start == Start::kNoStdoutStderr || start == Start::kNoStdio) close(1);
      if (start == Start::kNoStdio) close(0);
      execvpe(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (start == Start::kHead) {
      const std::string head = "head";
      run.reader = fork();
      if (run.reader == 0) {
        dup2(run.kept, 0);
        dup2(null, 1);
        execlp("head", "head", "-n", "1", nullptr);
        _exit(127);
      }
      close(run.kept);
      run.kept = -1;
    }
    close(null);
    if (out >= 0) close(out);
    return run;
  }

  bool WaitForFile(const Program& run, const std::string& name, uint32_t ms = 60000) {
    for (Timer t; t.Get() < ms; usleep(20000)) {
      if (std::filesystem::exists(run.game + "/" + name)) return true;
      if (waitpid(run.pid, nullptr, WNOHANG) == run.pid) return false;
    }
    return false;
  }
  // xdotool ends on the X error of a window that goes while it searches
  // (another game of the batch closing): it is asked again then.
  std::string WindowOf(pid_t pid) {
    std::string window;
    for (int i = 0; i < 3 && window.empty(); ++i)
      window = test::output_of("timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(pid) +
                               " 2>/dev/null | head -1");
    return window;
  }
  // Closes the program; false when the close could not be sent.
  bool CloseRun(Program& run, Close close) {
    run.since_close.Reset();
    switch (close) {
      case Close::kButton: {
        if (run.window.empty()) run.window = WindowOf(run.pid);
        return !run.window.empty() && test::ask_window_to_close(server_->display(), run.window);
      }
      case Close::kTerm: return kill(run.pid, SIGTERM) == 0;
      case Close::kInt: return kill(run.pid, SIGINT) == 0;
      case Close::kHup: return kill(run.pid, SIGHUP) == 0;
      case Close::kTwoTerms:
        if (kill(run.pid, SIGTERM) != 0) return false;
        usleep(10000);
        return kill(run.pid, SIGTERM) == 0;
    }
    return false;
  }
  // The exit within ms of the close.
  void AwaitExit(Program& run, uint32_t ms) {
    run.watched = run.since_close.Get() < 100;
    const uint32_t gone = run.since_close.Get();
    run.status = test::wait_exit(run.pid, gone < ms ? ms - gone : 1);
    run.took = run.since_close.Get();
    if (run.status == -1) Reap(run);
    run.pid = -1;
  }
  void Reap(Program& run) {
    if (run.pid > 0) test::end_child(run.pid);
    if (run.reader > 0) test::end_child(run.reader);
    if (run.kept >= 0) close(run.kept);
    run.pid = run.reader = run.kept = -1;
  }

  std::string Log(const Program& run) { return test::read_file(run.game + "/ERROR.txt"); }
  // G6 as the shutdown wrote it; nullopt without static.sav.
  std::optional<int32_t> RunsCounted(const Program& run) {
    const std::string file = test::read_file(run.game + "/save/static.sav");
    if (file.size() < 8009 || file.compare(0, 4, "TAVI") != 0) return std::nullopt;
    return static_cast<int32_t>(load_le32(file.data() + 4 + 4 * 6));
  }
  // Files of the run other than ERROR.txt that hold a line of the log.
  std::vector<std::string> LogElsewhere(const Program& run, const std::string& line) {
    std::vector<std::string> found;
    if (line.empty()) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run.dir)) {
      if (!entry.is_regular_file() || entry.path().filename() == "ERROR.txt") continue;
      if (test::read_file(entry.path().string()).find(line) != std::string::npos) found.push_back(entry.path());
    }
    return found;
  }

  // The checks of one cell after its exit.
  void Check(const Program& run, const Behaviour& b, bool no_proc = false) {
    // Without /proc a sanitizer's own exit check fails: the status is its.
    if (!(no_proc && kSanitized)) EXPECT_EQ(run.status, b.status);
    EXPECT_NE(run.status, -1) << "still running " << kGraceMs + kMarginMs << " ms after the close";
    EXPECT_EQ(RunsCounted(run), 1) << "static.sav not written, or the story ran on";
    const std::string log = Log(run);
    if (b.last_file) {
      EXPECT_TRUE(std::filesystem::exists(run.game + "/" + b.last_file)) << "the clean-up was cut";
    }
    if (b.status == 0) {
      EXPECT_EQ(log, "");
      return;
    }
    if (run.watched) EXPECT_GE(run.took + 500, kGraceMs) << "stopped before the grace was over";
    EXPECT_EQ(count_of(log, kStopped), 1u) << log;
    const size_t stopped = log.find(kStopped);
    const size_t line_start = stopped == std::string::npos ? 0 : log.rfind('\n', stopped) + 1;
    EXPECT_NE(log.substr(line_start, stopped - line_start).find("start[3] main("), std::string::npos)
        << "the line does not name the code: " << log;
    EXPECT_NE(log.find("error on: start[3]"), std::string::npos) << log;
    for (const std::string& file : LogElsewhere(run, kStopped)) ADD_FAILURE() << "the log in " << file;
  }

  static bool WithoutProcPossible() {
    return test::output_of("unshare -m sh -c 'mount -t tmpfs none /proc/self/fd && test ! -e /proc/self/fd/0 && echo yes' "
                           "2>/dev/null") == "yes";
  }

  std::string cwd_;
  std::string video_driver_ = "x11";
  std::unique_ptr<test::Xvfb> server_;
  std::deque<Program> runs_;  // a deque: a run's reference outlives later launches
};

// Every pair of (start, script), (start, close) and (script, close) meets in
// some cell: 7 x 6 cells, the close turning by the start and the script.
TEST_F(ClosingTest, EveryStartEveryCloseEveryScriptPairwise) {
  constexpr int kStarts = 7, kCloses = 5, kScripts = 6;
  const bool no_proc = WithoutProcPossible();
  if (!no_proc) std::printf("no mount namespace: the cells without /proc are left out\n");
  struct Cell {
    Start start;
    Close close;
    int script;
  };
  std::vector<Cell> cells;
  for (int i = 0; i < kStarts * kScripts; ++i) {
    const int start = i % kStarts, script = i / kStarts;
    const Cell cell{Start(start), Close((i + script) % kCloses), script};
    if (cell.start == Start::kNoProc && !no_proc) continue;
    cells.push_back(cell);
  }
  // A few at a time: the machine may have two cores.
  constexpr size_t kBatch = 4;
  for (size_t first = 0; first < cells.size(); first += kBatch) {
    std::vector<std::pair<Program*, const Cell*>> batch;
    for (size_t i = first; i < std::min(cells.size(), first + kBatch); ++i)
      batch.push_back({&Launch("cell" + std::to_string(i), cells[i].start, kBehaviours[cells[i].script].code),
                       &cells[i]});
    for (auto& [run, cell] : batch) {
      SCOPED_TRACE(std::string(name_of(cell->start)) + ", " + name_of(cell->close) + ", " +
                   kBehaviours[cell->script].what);
      ASSERT_TRUE(WaitForFile(*run, "ready")) << Log(*run);
      if (cell->close == Close::kButton) ASSERT_FALSE((run->window = WindowOf(run->pid)).empty());
    }
    for (auto& [run, cell] : batch) EXPECT_TRUE(CloseRun(*run, cell->close));
    for (auto& [run, cell] : batch) {
      SCOPED_TRACE(std::string(name_of(cell->start)) + ", " + name_of(cell->close) + ", " +
                   kBehaviours[cell->script].what);
      AwaitExit(*run, kGraceMs + kMarginMs);
      Check(*run, kBehaviours[cell->script], cell->start == Start::kNoProc);
      Reap(*run);
    }
  }
}

// SIGTERM's handler is in: the program's own state, read from outside.
bool catches_sigterm(pid_t pid) {
  std::istringstream status(test::read_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  return false;
}

// One SIGTERM at any moment of the start, from the handler's first moment to
// well into the script: a script that then only sleeps or only computes is
// still stopped at the grace (a close an early pump takes waits in the
// engine's own queue, where only close_pending() sees it), or the game ends
// cleanly when the close came before its code.
TEST_F(ClosingTest, ASignalDuringTheStartIsNotLost) {
  // The moment that lost it is narrow and moves with the build and the
  // machine: every 10 ms of the first 150, then later ones.
  std::vector<int> fine, coarse = {0, 50, 100, 400};
  for (int ms = 0; ms <= 150; ms += 10) fine.push_back(ms);
  const struct {
    const char* driver;
    std::string loop;
    const std::vector<int>& delays_ms;
  } rows[] = {{"dummy", "while (true) Sleep(20);", fine},
              {"dummy", "local x = 0; while (true) ++x;", coarse},
              {"x11", "while (true) Sleep(20);", coarse}};
  std::vector<Program*> started;
  int n = 0;
  for (const auto& row : rows) {
    video_driver_ = row.driver;
    for (const int delay : row.delays_ms) {
      Program& run = Launch("early" + std::to_string(n++), Start::kUnreadPipe, row.loop);
      for (Timer t; !catches_sigterm(run.pid) && t.Get() < 60000;) usleep(1000);
      ASSERT_TRUE(catches_sigterm(run.pid)) << "the program never caught SIGTERM";
      usleep(delay * 1000);
      ASSERT_TRUE(CloseRun(run, Close::kTerm));
      started.push_back(&run);
    }
  }
  for (Program* run : started) {
    SCOPED_TRACE(run->dir);
    AwaitExit(*run, kGraceMs + kMarginMs);
    ASSERT_NE(run->status, -1) << "still running " << kGraceMs + kMarginMs << " ms after the close";
    EXPECT_TRUE(run->status == 0 || run->status == 1) << run->status;
    EXPECT_TRUE(std::filesystem::exists(run->game + "/save/static.sav"));
    if (run->status == 1) EXPECT_EQ(count_of(Log(*run), kStopped), 1u) << Log(*run);
  }
}

// A title that animates with Sleep() and never pumps until a click, and a
// .system block that only sleeps: the close button, SIGTERM and SIGINT each
// reach it; it is stopped when the grace is over, with its place.
TEST_F(ClosingTest, AScriptThatOnlySleepsEndsAtTheGrace) {
  const std::string loops[] = {
      "local SCR = Screen();\nwhile (event() != ID_OK) { SCR.Update(); Sleep(16); }",
      "while (true) Sleep(20);",
  };
  int n = 0;
  for (const std::string& loop : loops) {
    for (const Close close : {Close::kButton, Close::kTerm, Close::kInt}) {
      SCOPED_TRACE(loop + ", " + name_of(close));
      Program& run = Launch("sleeps" + std::to_string(n++), Start::kUnreadPipe, loop);
      ASSERT_TRUE(WaitForFile(run, "ready")) << Log(run);
      ASSERT_TRUE(CloseRun(run, close));
      AwaitExit(run, kGraceMs + kMarginMs);
      Check(run, {"sleeps", loop, 1});
    }
  }
}

// Clean-ups the rule must let finish: fades of 3 s paced by wait(16) (which
// gives 0 at once after the close) and by Sleep(20), 100 frames of wait(16),
// and a file written after a large piece of work beside 8 busy loops.
TEST_F(ClosingTest, ACleanUpWithinTheGraceFinishes) {
  const std::string fade_wait = kWaitsWell + "\nlocal t = Timer();\nwhile (t.Get() < 3000) wait(16);";
  const std::string fade_sleep = kWaitsWell + "\nlocal t = Timer();\nwhile (t.Get() < 3000) Sleep(20);";
  const std::string frames = kWaitsWell + "\nfor (local i = 0; i < 100; ++i) wait(16);";
  // Frames by count take what the machine gives each sleep: 120 of them,
  // 2 s when idle, stay within the grace beside busy loops.
  const std::string both = kWaitsWell + "\nfor (local i = 0; i < 120; ++i) { wait(16); Sleep(16); }";
  // 64 MiB made and searched through, then a settings file written.
  const std::string big = kWaitsWell +
                          "\nlocal s = \"0123456789abcdef\";\nwhile (s.len() < 64 * 1024 * 1024) s = s + s;\n"
                          "local f = file(\"big\", \"w\");\nf.writen(s.find(\"z\") == null ? s.len() : -1, 'i');\n"
                          "for (local i = 0; i < 4096; ++i) f.writen(i, 'i');\nf = null;";
  struct Case {
    const char* what;
    std::string code;
    int busy_loops;
  };
  const Case cases[] = {{"a 3 s fade paced by wait(16)", fade_wait, 0},
                        {"a 3 s fade paced by Sleep(20)", fade_sleep, 0},
                        {"100 frames of wait(16)", frames, 0},
                        {"120 frames paced by wait(16) and Sleep(16) beside 8 busy loops", both, 8},
                        {"64 MiB of work beside 8 busy loops", big, 8}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program& run = Launch("cleanup" + std::to_string(n++), Start::kUnreadPipe, c.code + "\nfile(\"cleaned\", \"w\");");
    ASSERT_TRUE(WaitForFile(run, "ready")) << Log(run);
    test::BusyLoops load(c.busy_loops);
    ASSERT_TRUE(CloseRun(run, Close::kButton));
    AwaitExit(run, kGraceMs + kMarginMs);
    Check(run, {c.what, c.code, 0, "cleaned"});
  }
}

// A clean-up of 10 s is cut when the grace is over, and says so; code that
// only computes says so too, where it once ended as a clean close.
TEST_F(ClosingTest, CodeStillRunningWhenTheGraceIsOverIsNamed) {
  const std::string cases[] = {
      kWaitsWell + "\nlocal t = Timer();\nwhile (t.Get() < 10000) Sleep(20);\nfile(\"cleaned\", \"w\");",
      kWaitsWell + "\nlocal t = Timer();\nwhile (t.Get() < 10000) {}\nfile(\"cleaned\", \"w\");",
      "while (true) {}",
  };
  int n = 0;
  for (const std::string& code : cases) {
    SCOPED_TRACE(code);
    Program& run = Launch("late" + std::to_string(n++), Start::kUnreadPipe, code);
    ASSERT_TRUE(WaitForFile(run, "ready")) << Log(run);
    ASSERT_TRUE(CloseRun(run, Close::kTerm));
    AwaitExit(run, kGraceMs + kMarginMs);
    Check(run, {"late", code, 1});
    EXPECT_FALSE(std::filesystem::exists(run.game + "/cleaned"));
  }
}

// Whether the program has loaded the movie module: it does so on its first
// movie, right before the movie plays.
bool movie_loaded(pid_t pid) {
  return test::read_file("/proc/" + std::to_string(pid) + "/maps").find("tavi-movie.so") != std::string::npos;
}

// A close while the story's movie plays, by the close button and by
// SIGTERM: the movie ends, and a script that then returns at wait()'s 0
// ends the game well within the grace: exit 0, static.sav written, nothing
// logged.
TEST_F(ClosingTest, ACloseWhileAMoviePlaysEndsTheGame) {
  ASSERT_EQ(std::system("ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=320x240:rate=25:duration=60 "
                        "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=60 -c:v mpeg4 -q:v 8 "
                        "-c:a pcm_s16le clip.avi"),
            0);
  const std::string clip = test::read_file("clip.avi");
  ASSERT_FALSE(clip.empty());
  const std::string code = "\n.end\n.movie clip.avi\n.system\n" + kWaitsWell;
  int n = 0;
  for (const Close close : {Close::kButton, Close::kTerm}) {
    SCOPED_TRACE(name_of(close));
    Program& run = Launch("movie" + std::to_string(n++), Start::kUnreadPipe, code,
                          {{"system/boot.nut", test::kMinimalBoot}, {"clip.avi", clip}});
    ASSERT_TRUE(WaitForFile(run, "ready")) << Log(run);
    for (Timer t; !movie_loaded(run.pid) && t.Get() < 60000;) usleep(20000);
    ASSERT_TRUE(movie_loaded(run.pid)) << Log(run);
    if (close == Close::kButton) ASSERT_FALSE(WindowOf(run.pid).empty());
    ASSERT_TRUE(CloseRun(run, close));
    AwaitExit(run, kGraceMs + kMarginMs);
    Check(run, {"after the movie, returns at wait()'s 0", code, 0});
    std::printf("a movie closed by %s: the exit %u ms after the close\n", name_of(close), run.took);
  }
}

// Alt+Return's handler stores the new Screen through the game's own
// SaveConfig(), in Squirrel, while the window's message is being handled.
// A close that comes then is found by that code's own checks (the VM's
// interrupt hook, Sleep()), which take the window away under the handler.
// The handler ends within the grace: the game ends cleanly (exit 0); it
// runs on: one line names SaveConfig, exit 1. Either way no fault (ASan),
// one line at most and static.sav written once with the story's count.
TEST_F(ClosingTest, ACloseWhileAWindowMessageRunsTheGamesCode) {
  const struct {
    const char* what;
    const char* body;
    int status;
  } cases[] = {
      {"computes for 2 s", "local t = Timer(); while (t.Get() < 2000) {}", 0},
      {"sleeps for 2 s", "Sleep(2000);", 0},
      {"computes on", "while (true) {}", 1},
      {"sleeps on, inside try", "while (true) try { Sleep(20); } catch (e) {}", 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (const Close close : {Close::kButton, Close::kTerm}) {
      SCOPED_TRACE(std::string(c.what) + ", " + name_of(close));
      const std::string boot = std::string(test::kMinimalBoot) +
                               "function SaveConfig() {\n  file(\"in handler\", \"w\");\n  " + c.body +
                               "\n  file(\"handled\", \"w\");\n}\n";
      Program& run = Launch("handler" + std::to_string(n++), Start::kUnreadPipe, kWaitsWell,
                            {{"system/boot.nut", boot}});
      ASSERT_TRUE(WaitForFile(run, "ready")) << Log(run);
      const std::string window = WindowOf(run.pid);
      ASSERT_FALSE(window.empty());
      test::output_of("xdotool mousemove --window " + window + " 40 40 click 1 keydown alt key Return keyup alt");
      ASSERT_TRUE(WaitForFile(run, "in handler", 30000)) << "Alt+Return never reached the game: " << Log(run);
      ASSERT_TRUE(close == Close::kButton ? test::ask_window_to_close(server_->display(), window)
                                          : CloseRun(run, close));
      if (close == Close::kButton) run.since_close.Reset();
      AwaitExit(run, kGraceMs + kMarginMs);
      ASSERT_NE(run.status, -1) << "still running " << kGraceMs + kMarginMs << " ms after the close";
      EXPECT_EQ(run.status, c.status);
      EXPECT_EQ(RunsCounted(run), 1) << "static.sav not written, or the story ran on";
      const std::string log = Log(run);
      EXPECT_EQ(std::filesystem::exists(run.game + "/handled"), c.status == 0);
      if (c.status == 0) {
        EXPECT_EQ(log, "");
        continue;
      }
      EXPECT_EQ(count_of(log, kStopped), 1u) << log;
      const size_t stopped = log.find(kStopped);
      const size_t line_start = stopped == std::string::npos ? 0 : log.rfind('\n', stopped) + 1;
      EXPECT_NE(log.substr(line_start, stopped - line_start).find("SaveConfig("), std::string::npos)
          << "the line does not name the code: " << log;
    }
  }
}

// A story loop that never hands the screen back, run through ScriptEval as
// games run their stories, is named by the story watch as one from the main
// loop is; the close then ends it.
TEST_F(ClosingTest, AStoryLoopRunThroughScriptEvalIsNamed) {
  Program& run = Launch("eval", Start::kUnreadPipe, "ScriptEval(\"spin\");",
                    {{"script/spin.txt", ".var G7 m\n.loop\n?m = m + 1\n.end\n"}});
  ASSERT_TRUE(WaitForFile(run, "ready")) << Log(run);
  const std::string said = "spin[4]: the story has run 5 s without a wait, text or transition";
  for (Timer t; Log(run).find(said) == std::string::npos && t.Get() < 60000;) usleep(50000);
  EXPECT_NE(Log(run).find(said), std::string::npos) << Log(run);
  ASSERT_TRUE(CloseRun(run, Close::kButton));
  AwaitExit(run, kGraceMs + kMarginMs);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(RunsCounted(run), 1);
}

}  // namespace
