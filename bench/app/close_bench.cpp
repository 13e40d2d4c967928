// How long the program takes from a close request to its exit, the
// persistent data written: a signal during a long "wait", and a signal or
// the window's close button while a script loops without end. The program
// can be replaced with TAVI_PROGRAM=... in the environment, to compare builds.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/story_game.h"
#include "tests/support/close_request.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

extern char** environ;

namespace {

struct Case {
  const char* story;  // writes "ready" once it has reached the point measured
  int signal;         // 0: the window's close button
};

const char kWait[] = ".system\nfile(\"ready\", \"w\");\n.end\n.wait 60\n";
const char kLoop[] = ".system\nfile(\"ready\", \"w\");\nwhile (true) {}\n.end\n";
const Case kCases[] = {
    {kWait, SIGHUP}, {kWait, SIGINT}, {kWait, SIGTERM}, {kLoop, SIGTERM}, {kLoop, 0},
};

double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_ProgramCloses(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  test::Xvfb server("1280x720x24");
  if (!server.running()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  test::TempDir dir;
  const std::string game = bench::story_game(dir, server, c.story);
  unsetenv("SDL_VIDEODRIVER");
  const char* chosen = std::getenv("TAVI_PROGRAM");
  std::string program = chosen ? chosen : TAVI_PROGRAM;
  double total = 0, worst = 0;
  int written = 0;
  for (auto _ : state) {
    std::filesystem::remove(game + "/ready");
    std::filesystem::remove(game + "/save/static.sav");
    std::vector<char*> argv{program.data(), const_cast<char*>(game.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot start the program");
      return;
    }
    const std::string window =
        test::output_of("timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(pid) + " | head -1");
    while (!std::filesystem::exists(game + "/ready")) usleep(5000);
    usleep(200000);  // well inside the wait or the loop
    const double start = now_ms();
    if (c.signal) kill(pid, c.signal);
    else test::ask_window_to_close(server.display(), window);
    int status = test::wait_exit(pid, 10000);
    const double took = now_ms() - start;
    if (status < 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      state.SkipWithError("the program did not end within 10 s");
      return;
    }
    total += took;
    worst = std::max(worst, took);
    written += std::filesystem::exists(game + "/save/static.sav") && status == 0;
  }
  state.counters["close_ms_mean"] = total / static_cast<double>(state.iterations());
  state.counters["close_ms_max"] = worst;
  state.counters["clean_exits"] = written;
}
BENCHMARK(BM_ProgramCloses)
    ->ArgName("case")  // 0-2: SIGHUP, SIGINT, SIGTERM in a wait; 3: SIGTERM, 4: close button in a loop
    ->DenseRange(0, 4)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
