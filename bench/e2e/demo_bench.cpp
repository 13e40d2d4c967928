// The assembled sample game under Xvfb, as a player starts it: the time from
// launch to the first title frame, the busiest scene (a soft wipe while the
// message window reveals text, drawn flat out) in frames per second with the
// process's resident memory meanwhile, and a start script with one 100 MB
// line. The game's own scripts report the points in time through their trace
// file (TAVI_DEMO_TRACE).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/e2e/bench_game.h"
#include "tests/support/xvfb.h"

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

// A story script of one 100 MB line of text after the boot script: the time
// until ERROR.txt holds the compile error, and the peak resident memory. A
// program that never logs it is stopped after a minute or past 3 GB.
void BM_DemoOutsizedLine(benchmark::State& state) {
  test::Xvfb server("1280x720x24");
  double logged = -1;
  long peak = 0;
  for (auto _ : state) {
    Game game(server, 0, {"TAVI_DEMO_MOVIE=0"}, {}, {}, [](const std::string& folder) {
      // After the boot script, which defines the text command: the title
      // goes by way of a script that is one line of text.
      std::ifstream in(folder + "/script/start.txt", std::ios::binary);
      std::string start((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      start.replace(start.find(".load title"), 11, ".load big");
      std::ofstream(folder + "/script/start.txt", std::ios::binary) << start;
      const std::string words = "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8";  // あいうえお
      std::string line;
      line.reserve(100u << 20);
      while (line.size() < (100u << 20)) line += words;
      std::ofstream(folder + "/script/big.txt", std::ios::binary) << line << "\n\n.load title\n";
    });
    logged = -1;
    peak = 0;
    // The peak is the program's own (not its parent's, as a child's rusage is).
    while (game.Seconds() < 60 && game.Rss() < (3l << 20)) {
      peak = std::max(peak, game.PeakRss());
      if (game.Log().find("compile error") != std::string::npos) {
        logged = game.Seconds();
        break;
      }
      if (game.Rss() == 0) break;  // ended
      usleep(20000);
    }
    usleep(500000);  // what the program does right after the error counts too
    peak = std::max(peak, game.PeakRss());
    state.SetIterationTime(logged < 0 ? game.Seconds() : logged);
  }
  state.counters["logged_s"] = logged;  // -1: no compile error logged
  state.counters["peak_rss_MiB"] = peak / 1024.0;
}
BENCHMARK(BM_DemoOutsizedLine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
