// The assembled sample game under Xvfb, as a player starts it: the time from
// launch to the first title frame, and the busiest scene (a soft wipe while
// the message window reveals text, drawn flat out) in frames per second with
// the process's resident memory meanwhile. The game's own scripts report the
// points in time through their trace file (TAVI_DEMO_TRACE).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/e2e/bench_game.h"
#include "tests/platform/xvfb.h"

namespace {

using bench::Game;

void BM_DemoStartUpToTheTitle(benchmark::State& state) {
  test::Xvfb server("1280x720x24");
  double entered = 0, menu = 0;
  for (auto _ : state) {
    Game game(server, 0, {"TAVI_DEMO_MOVIE=0"});
    std::string line;
    entered = game.WaitFor("hook title", line);
    menu = game.WaitFor("shot title", line);
    if (entered < 0 || menu < 0) state.SkipWithError("the title never showed");
    state.SetIterationTime(entered);
  }
  state.counters["title_script_s"] = entered;
  state.counters["title_menu_s"] = menu;  // after the title's one-second fade
}
BENCHMARK(BM_DemoStartUpToTheTitle)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_DemoBusiestScene(benchmark::State& state) {
  test::Xvfb server("1280x720x24");
  double fps = 0;
  long rss = 0;
  for (auto _ : state) {
    Game game(server, 0, {"TAVI_DEMO_MOVIE=0", "TAVI_DEMO_BENCH=1"});
    std::string line;
    if (game.WaitFor("bench start", line) < 0) state.SkipWithError("the scene never started");
    // Sample the resident memory while the scene runs.
    for (int i = 0; i < 1200 && game.WaitFor("bench frames=", line, 0) < 0; ++i) {
      rss = std::max(rss, game.Rss());
      usleep(100000);
    }
    int frames = 0, ms = 1;
    std::sscanf(line.c_str(), "bench frames=%d ms=%d", &frames, &ms);
    fps = frames * 1000.0 / ms;
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["fps"] = fps;
  state.counters["rss_MiB"] = rss / 1024.0;
}
BENCHMARK(BM_DemoBusiestScene)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
