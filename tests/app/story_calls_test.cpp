// Story scripts that call others thousands of times, run by the real program
// without a display: a hub (a map screen calling its scenes) holds the
// code of the call that runs, not of every call since the last jump, and a
// save and a load made inside a call bring the calls back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/codepage.h"
#include "tests/app/game_folder_test.h"
#include "tests/support/minimal_game.h"
#include "tests/support/process.h"
#include "tests/support/story_text.h"
#include "tests/support/temp_dir.h"

namespace {

// The minimal Squirrel side and a trace the test reads.
const std::string kTraceBoot = std::string(test::kMinimalBoot) + test::kTraceFunction;

class StoryCalls : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    Write("system/boot.nut", kTraceBoot);
  }

  struct Run {
    int status = -1;
    long peak_kb = 0;  // the most memory the process held at once
  };

  // The program on the game to its end. ASan keeps freed memory in a
  // quarantine of 256 MiB by default, which would show as held: a small one
  // lets the peak say what the program keeps.
  Run Play() {
    std::vector<std::string> env = Env();
    for (std::string& variable : env)
      if (variable.starts_with("ASAN_OPTIONS=")) variable += ":quarantine_size_mb=4";
    const pid_t pid = test::spawn(TAVI_PROGRAM, {game_}, env, "", cwd_ + "/stderr.txt");
    Run run;
    if (pid <= 0) return run;
    // The game's own end, however long a loaded machine takes; a hang fails.
    for (int waited = 0; waited < 600 * 50; ++waited) {
      int status = 0;
      rusage usage{};
      if (wait4(pid, &status, WNOHANG, &usage) == pid) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.peak_kb = usage.ru_maxrss;
        return run;
      }
      usleep(20000);
    }
    test::end_child(pid);
    return run;
  }
};

// A map screen that calls a chapter of 155 KB over and over (showing itself
// between the calls, as a menu waits for its choice) holds one copy
// of its code: 2,000 calls reach the same peak as 20 (each copy is about
// 0.28 MB, so kept copies would add over 500 MB).
TEST_F(StoryCalls, AHubCallingAChapterThousandsOfTimesStaysFlat) {
  Write("script/chapter.txt", "?n = n + 1\n.goto end\n" + test::story_text(155'000) + "#end\n");
  Run runs[2];
  const int calls[2] = {20, 2000};
  for (int i = 0; i < 2; ++i) {
    const std::string count = std::to_string(calls[i]);
    Write("script/story.txt", ".var G6 n\n?n = 0\n.loop\n.wait 0\n.call chapter\n.break if n == " + count +
                                  "\n.end\n.load wrong_count if n != " + count + "\n.quit\n");
    runs[i] = Play();
    ASSERT_EQ(runs[i].status, 0) << calls[i] << " calls: " << Read("ERROR.txt");
    EXPECT_EQ(Logged(), std::vector<std::string>{});
  }
  RecordProperty("peak_kb_20_calls", std::to_string(runs[0].peak_kb));
  RecordProperty("peak_kb_2000_calls", std::to_string(runs[1].peak_kb));
  EXPECT_LT(runs[1].peak_kb, runs[0].peak_kb + 64 * 1024)
      << "peak " << runs[0].peak_kb / 1024 << " MB after 20 calls, " << runs[1].peak_kb / 1024 << " MB after 2,000";
}

// A real hub: a map screen calling one of three scenes 3,000 times, the
// scene of the 1,500th visit saving, the one of the 2,500th loading that
// save: the game goes on inside the saved call (its saving command runs
// again, as the top command of a save does), under the same calls, and
// finishes its 3,000 visits with memory as flat as over 30.
TEST_F(StoryCalls, ARealHubWithASaveAndALoadInsideACallStaysFlat) {
  const std::string scene_text = test::story_text(40'000);
  for (const char* scene : {"forest", "town", "river"})
    Write(std::string("script/") + scene + ".txt",
          "; " + std::string(scene) + "\n?visits = visits + 1\n"
          ".if visits == 1500\n.system\nSaveState(file(\"slot.sav\", \"wb\")); Trace(\"saved \" + var.visits);\n.end\n"
          ".end\n"
          ".if visits == 2500\n.if loads == 0\n?loads = 1\n.system\nTrace(\"loading\");\n"
          "if (!LoadState(file(\"slot.sav\", \"rb\"))) Trace(\"refused\");\n.end\n.end\n.end\n"
          ".goto end\n" + scene_text + "#end\n");
  Run runs[2];
  const int visits[2] = {30, 3000};
  for (int i = 0; i < 2; ++i) {
    std::filesystem::remove(game_ + "/trace.txt");
    const std::string count = std::to_string(visits[i]);
    Write("script/story.txt",
          ".var G6 visits loads\n.var L0 turn\n?visits = 0\n?loads = 0\n.call map\n"
          ".system\nTrace(\"visits \" + var.visits + \" loads \" + var.loads);\n.end\n.quit\n");
    Write("script/map.txt",
          "; the map\n?turn = 0\n.loop\n.wait 0\n.call forest if turn == 0\n.call town if turn == 1\n"
          ".call river if turn == 2\n?turn = turn + 1\n.if turn == 3\n?turn = 0\n.end\n"
          ".break if visits >= " + count + "\n.end\n");
    runs[i] = Play();
    ASSERT_EQ(runs[i].status, 0) << visits[i] << " visits: " << Read("ERROR.txt");
    EXPECT_EQ(Logged(), std::vector<std::string>{});
  }
  // Global cells are not in a save: the count goes on from 2,500 after the
  // load, and every call returned.
  EXPECT_EQ(Read("trace.txt"), "saved 1500\nloading\nsaved 2500\nvisits 3000 loads 1\n");
  RecordProperty("peak_kb_30_visits", std::to_string(runs[0].peak_kb));
  RecordProperty("peak_kb_3000_visits", std::to_string(runs[1].peak_kb));
  EXPECT_LT(runs[1].peak_kb, runs[0].peak_kb + 48 * 1024)
      << "peak " << runs[0].peak_kb / 1024 << " MB after 30 visits, " << runs[1].peak_kb / 1024 << " MB after 3,000";
}

}  // namespace
