// The sample game driven by a player through X input (xdotool), and the
// program's own ways out: a second instance, SIGTERM, a missing script, a
// Squirrel syntax error and a missing movie module.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/timer.h"
#include "tests/e2e/demo_game.h"
#include "tests/support/busy_loops.h"
#include "tests/support/temp_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kStep = 120000;  // one step of the game, generously

const char kLoadError[] = "\x83\x8D\x81\x5B\x83\x68\x83\x47\x83\x89\x81\x5B";  // ロードエラー

bool log_has(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// True when the process has a file whose name contains `name` mapped.
bool mapped(pid_t pid, const std::string& name) {
  return test::read_file("/proc/" + std::to_string(pid) + "/maps").find(name) != std::string::npos;
}

class DemoInput : public DemoGame {
protected:
  // The title's spot centre from the game's trace, in window coordinates.
  bool SpotCentre(const char* name, int& x, int& y) {
    const std::string line = TraceLine(std::string("spot ") + name + " ");
    return !line.empty() && std::sscanf(line.c_str() + 6 + std::string(name).size(), "%d %d", &x, &y) == 2;
  }
  // The opening movie replaced by one longer than a step of the test, with
  // sound so that it keeps real time: the title comes in time only when the
  // player cuts the movie short.
  void LongMovie() {
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=navy:s=320x180:r=24 -f lavfi "
                           "-i anullsrc=r=44100:cl=stereo -t 300 -c:v mpeg1video -q:v 31 -g 240 -c:a mp2 -b:a 64k "
                           "-threads 1 -f mpeg " + game + "/opening.mpg").c_str()),
              0);
  }
  // Waits until the movie plays (its module is loaded).
  void WaitMovie(pid_t pid) {
    Timer playing;
    while (!mapped(pid, "tavi-movie.so") && playing.Get() < kStep) usleep(50000);
    usleep(300000);
  }
};

TEST_F(DemoInput, EscapeEndsTheMovieReturnAdvancesTextAndTheMouseHoversTheTitle) {
  clock_rate = 1;  // the movie, and a message that waits for the player
  const pid_t pid = Start();
  const std::string window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(WaitTrace("boot", kStep));
  // Once the movie plays, Escape ends it and the next statement (the title) runs.
  WaitMovie(pid);
  Timer movie;
  Xdotool("key --window " + window + " Escape");
  ASSERT_TRUE(WaitTrace("shot title", kStep));
  std::printf("title %u ms after Escape during the movie\n", movie.Get());

  int x = 0, y = 0;
  ASSERT_TRUE(SpotCentre("start", x, y));
  // Hovering the start spot shows its hover look in the window itself.
  Xdotool("mousemove --window " + window + " 5 5");
  const Image before = SettledScreen();
  auto changed = [&](const Image& after) { return mean_difference(before, after, x - 20, y - 6, 40, 12); };
  Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
  const Image after = SettledScreen([&](const Image& screen) { return changed(screen) > 4.0; });
  ASSERT_EQ(before.Width(), 1280);
  EXPECT_GT(changed(after), 4.0) << "the start spot did not change under the mouse";

  // A click on it starts the story; Return then advances the first message.
  Xdotool("click --window " + window + " 1");
  ASSERT_TRUE(WaitTrace("shot message", kStep));
  EXPECT_TRUE(TraceLine("page story:1").empty());
  usleep(500000);
  EXPECT_TRUE(TraceLine("page story:1").empty()) << "the message did not wait for the player";
  Xdotool("key --window " + window + " Return");
  EXPECT_TRUE(WaitTrace("page story:1", kStep));

  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

// A key released while the game presents frames, and a click in a click
// wait, on a busy machine: each is seen without any input after it, not
// when the next input comes. The time from xdotool's start is printed, not
// judged: on a loaded machine it is the scheduler's.
TEST_F(DemoInput, UnderLoadAKeyReleaseAndAClickAreSeenAtOnce) {
  clock_rate = 1;  // the frames' waits are real time
  test::write_file(game + "/script/start.txt",
                   ".system boot.nut\n"
                   ".system\n"
                   "local held = false;\n"
                   "Trace(\"frames\");\n"
                   "while (wait(16)) {\n"
                   "  SCR.Update();\n"
                   "  local h = InSkip();\n"
                   "  if (h != held) { held = h; Trace(\"ctrl \" + (h ? 1 : 0)); }\n"
                   "  if (event() == ID_OK) break;\n"
                   "}\n"
                   "Trace(\"click wait\");\n"
                   "while (wait(-1)) if (event() == ID_OK) Trace(\"click seen\");\n"
                   ".end\n");
  const pid_t pid = Start();
  const std::string window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(WaitTrace("frames", kStep));
  Xdotool("windowfocus --sync " + window);
  Xdotool("mousemove --window " + window + " 640 300");
  // Milliseconds from xdotool's start until the trace holds n lines that
  // start with prefix; -1 when nothing more came within a step.
  auto seen_after = [&](const std::string& input, const std::string& prefix, int n) {
    Timer sent;
    Xdotool(input);
    while (Count(prefix) < n)
      if (sent.Get() > kStep) return -1;
      else usleep(2000);
    return static_cast<int>(sent.Get());
  };
  test::BusyLoops load(3);
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_GE(seen_after("keydown ctrl", "ctrl 1", i), 0);
    usleep(200000);
    const int ms = seen_after("keyup ctrl", "ctrl 0", i);
    std::printf("key release seen after %d ms\n", ms);
    EXPECT_GE(ms, 0) << "the key release was not seen";
  }
  ASSERT_GE(seen_after("click 1", "click wait", 1), 0);
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    usleep(200000);
    const int ms = seen_after("click 1", "click seen", i);
    std::printf("click seen after %d ms\n", ms);
    EXPECT_GE(ms, 0) << "the click was not seen";
  }
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

// A slow machine: the program runs in short bursts, stopped in between, for
// as long as the object lives.
class Throttle {
public:
  explicit Throttle(pid_t pid)
      : thread_([this, pid] {
          while (!stop_) {
            kill(pid, SIGSTOP);
            usleep(46000);
            kill(pid, SIGCONT);
            usleep(4000);
          }
        }) {}
  ~Throttle() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Alt+Return pressed as soon as the window shows, on a slow machine: the
// key is handled once the start script has made the game's settings, so
// the switch to full screen is stored in them.
TEST_F(DemoInput, OnASlowMachineAKeyAsTheWindowShowsFindsTheSettings) {
  const pid_t pid = Start({kNoMovie});
  Throttle slow(pid);
  const std::string window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  Xdotool("windowfocus " + window);
  Xdotool("keydown Alt_L key Return keyup Alt_L");
  slow.Stop();
  // The key comes before the title, which takes longer than the settings.
  ASSERT_TRUE(WaitTrace("shot title", kStep));
  EXPECT_NE(TraceLine("config saved").find("Screen=1"), std::string::npos) << "the switch was not stored";
  for (const std::string& line : LogLines()) EXPECT_EQ(line.find("Config"), std::string::npos) << line;
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

TEST_F(DemoInput, ASecondInstanceLeavesAtOnceAndSigtermWritesThePersistentData) {
  const pid_t first = Start({kNoMovie});
  ASSERT_FALSE(WindowOf(first).empty());
  ASSERT_TRUE(WaitTrace("boot", kStep));
  const pid_t second = Start({kNoMovie});
  EXPECT_EQ(WaitExit(second, kStep), 0);
  EXPECT_EQ(WaitExit(first, 0), -1);  // the first one plays on, alone
  ASSERT_TRUE(WaitTrace("shot title", kStep));
  EXPECT_EQ(WindowOf(second, false), "");

  std::remove((game + "/save/static.sav").c_str());
  kill(first, SIGTERM);
  EXPECT_EQ(WaitExit(first, kStep), 0);
  EXPECT_TRUE(fs::exists(game + "/save/static.sav"));
}

// The game closes as a failure, says so on stderr with the script's name,
// and still writes its persistent data.
TEST_F(DemoInput, AMissingScriptIsLoggedAndTheGameEndsAsAFailureInOrder) {
  fs::remove(game + "/script/story.txt");
  EXPECT_EQ(WaitExit(Start({"TAVI_DEMO_AUTO=1", kNoMovie}), 600000), 1);
  EXPECT_TRUE(log_has(LogLines(), std::string(kLoadError) + "\x81\x75story\x81\x76"));  // ロードエラー「story」
  const std::string err = test::read_file(cwd + "/stderr.txt");
  EXPECT_NE(err.find("\xE3\x80\x8Cstory\xE3\x80\x8D: no " + game + "/script/story.txt"), std::string::npos) << err;
  EXPECT_NE(err.find("; see " + game + "/ERROR.txt"), std::string::npos) << err;
  EXPECT_FALSE(TraceLine("title -> 1").empty());
  EXPECT_TRUE(fs::exists(game + "/save/static.sav"));
}

TEST_F(DemoInput, ASquirrelSyntaxErrorNamesItsScriptAndLine) {
  test::write_file(game + "/script/start.txt",
                   "; a broken block on line 3\n"
                   ".def X 1\n"
                   ".system\n"
                   "local a = ;\n"
                   ".end\n"
                   ".quit\n");
  EXPECT_EQ(WaitExit(Start(), kStep), 0);
  const std::vector<std::string> log = LogLines();
  EXPECT_TRUE(log_has(log, "compile error: start[3]")) << "no compile error naming start[3]";
}

// The decoder's libraries come with the movie module, on the first movie
// only; without the module the movie is a logged failure and the title follows.
TEST_F(DemoInput, TheMovieModuleLoadsOnTheFirstMovieAndItsAbsenceIsLoggedNotFatal) {
  struct Case {
    const char* name;
    bool module, movie;
  } cases[] = {{"module and movie", true, true}, {"no module", false, true}, {"no movie played", false, false}};
  // Space cuts the long movie short.
  LongMovie();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.module) fs::remove(game + "/tavi-movie.so");
    fs::remove(trace);
    fs::remove(game + "/ERROR.txt");
    const pid_t pid = Start({c.movie ? "TAVI_DEMO_MOVIE=1" : "TAVI_DEMO_MOVIE=0"});
    const std::string window = WindowOf(pid);
    ASSERT_FALSE(window.empty());
    if (c.movie && c.module) {
      // Once the movie plays, the player cuts it short with Space, as a
      // page of text.
      WaitMovie(pid);
      Xdotool("key --window " + window + " space");
    }
    ASSERT_TRUE(WaitTrace("shot title", kStep));
    // Not even a missing module is looked for before a movie is played.
    const bool loaded = c.module && c.movie;
    EXPECT_EQ(mapped(pid, "tavi-movie.so"), loaded);
    EXPECT_EQ(mapped(pid, "libavcodec"), loaded);
    const std::vector<std::string> log = LogLines();
    EXPECT_EQ(log_has(log, "movie player not loaded"), c.movie && !c.module);
    if (c.movie && !c.module) {
      EXPECT_TRUE(log_has(log, "tavi-movie.so")) << "the logged line does not name the module";
    } else {
      EXPECT_TRUE(log.empty()) << log.front();
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, kStep), 0);
  }
}

// Ctrl, the key that skips read text, skips the movie too, pressed once or
// held.
TEST_F(DemoInput, CtrlSkipsTheMovie) {
  LongMovie();
  for (const char* press : {"key ctrl", "keydown ctrl sleep 1.5 keyup ctrl"}) {
    SCOPED_TRACE(press);
    std::remove(trace.c_str());
    const pid_t pid = Start({"TAVI_DEMO_MOVIE=1"});
    const std::string window = WindowOf(pid);
    ASSERT_FALSE(window.empty());
    WaitMovie(pid);
    Xdotool("windowfocus --sync " + window);
    Xdotool(press);
    EXPECT_TRUE(WaitTrace("shot title", kStep)) << "the movie went on";
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, kStep), 0);
  }
}

TEST_F(DemoInput, EveryActorSlotTheirOrderAndTheFiltersShowOnTheStage) {
  fs::copy(fs::path(TAVI_SOURCE_DIR) / "tests/e2e/fixtures/tour", game + "/script",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  EXPECT_EQ(WaitExit(Start(), kStep), 0);
  for (const std::string& line : LogLines()) ADD_FAILURE() << "ERROR.txt: " << line;
  for (const char* picture : {"assign mika_smile", "assign ren_angry", "assign mika_normal"})
    EXPECT_FALSE(TraceLine(picture).empty()) << picture;
  // Nine actors across the street: every fifth of the width shows someone.
  const Image tour = load_picture(Shot("tour"));
  const Image street = load_picture(Asset("image/back/bg_street.png"));
  for (int x = 160; x < 1280; x += 320)
    EXPECT_GT(mean_difference(tour, street, x - 30, 400, 60, 200), 10.0) << "nobody at x " << x;
}

}  // namespace
}  // namespace e2e
