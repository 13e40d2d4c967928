// Presenting one 1280x720 frame in the real window against a plain memcpy
// of the frame. Run it under an X server (for example
// xvfb-run -a -s "-screen 0 1280x720x24" platform_present_bench); with
// SDL_VIDEODRIVER=dummy it measures the copy into the window surface only.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/platform/bench_window.h"
#include "graphics/image.h"

namespace {

void BM_PresentWindowed(benchmark::State& state) {
  bench::BenchWindow shown;
  if (!shown.window.handle) return state.SkipWithError(shown.error.empty() ? "no window" : shown.error.c_str());
  Image frame;
  frame.Create(4, 1280, 720);
  for (auto _ : state) {
    shown.draw.Present(frame);
    shown.pump();
  }
}
BENCHMARK(BM_PresentWindowed)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<uint8_t> a(1280 * 720 * 4, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
