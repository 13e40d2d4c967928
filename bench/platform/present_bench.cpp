// Presenting one 1280x720 frame in the real window against a plain memcpy
// of the frame. Run it under an X server (for example
// xvfb-run -a -s "-screen 0 1280x720x24" platform_present_bench); with
// SDL_VIDEODRIVER=dummy it measures the copy into the window surface only.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/image.h"
#include "platform/display.h"
#include "platform/sdl2/sdl_window_system.h"
#include "platform/window.h"

namespace {

class PlainWindow : public Window {
public:
  intptr_t OnMessage(WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) override {
    return default_window_proc(w, m, wp, lp);
  }
};

void BM_PresentWindowed(benchmark::State& state) {
  SdlWindowSystem system;
  std::string error;
  if (!system.Init(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  set_window_system(&system);
  PlainWindow window;
  Window::Option option;
  option.style = WS_CAPTION | WS_VISIBLE;
  option.x = option.y = 0;
  option.Adjust(1280, 720);
  window.Create(option);
  XDraw draw;
  draw.Attach(window.handle, 1280, 720);
  Image frame;
  frame.Create(4, 1280, 720);
  Message m;
  for (auto _ : state) {
    draw.Present(frame);
    while (peek_message(m) && get_message(m)) dispatch_message(m);
  }
  destroy_window(window.handle);
  set_window_system(nullptr);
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
