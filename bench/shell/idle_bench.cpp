// CPU use of an idle game: the main loop with no script left, and a story
// waiting for input, each on SDL's window system (the dummy driver unless
// SDL_VIDEODRIVER says otherwise, e.g. x11 under Xvfb). Reports the share of
// one core used and how late a posted message is seen.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "foundation/timer.h"
#include "pack/pack_storage.h"
#include "platform/sdl2/sdl_window_system.h"
#include "platform/window.h"
#include "shell/game_script.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "shell/main_unit.h"

namespace {

double cpu_seconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

void BM_IdleMainLoop(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  SdlWindowSystem sdl;
  std::string error;
  if (!sdl.Init(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  set_window_system(&sdl);
  init_resource_store();
  main_unit_init();
  main_window().Create();
  double share = 0, latency = 0;
  for (auto _ : state) {
    // One second of idling: no script on the stack.
    const double before = cpu_seconds();
    Timer wall;
    while (wall.Get() < 1000) main_loop_pass();
    share = (cpu_seconds() - before) / (wall.Get() / 1000.0);
    // How soon a click arriving from the window system is handled.
    set_input_code(0);
    std::atomic<uint32_t> sent{0};
    std::thread player([&] {
      SDL_Delay(300);
      SDL_Event click{};
      click.type = SDL_MOUSEBUTTONDOWN;
      click.button.windowID = static_cast<Uint32>(main_window().handle);
      click.button.button = SDL_BUTTON_LEFT;
      click.button.state = SDL_PRESSED;
      sent = current_tick();
      SDL_PushEvent(&click);
    });
    while (get_input_code() == 0) main_loop_pass();
    latency = current_tick() - sent;
    player.join();
  }
  state.counters["cpu_share_of_a_core"] = share;
  state.counters["input_latency_ms"] = latency;
  if (main_window().handle) destroy_window(main_window().handle);
  main_unit_exit();
  exit_resource_store();
  set_window_system(nullptr);
}
BENCHMARK(BM_IdleMainLoop)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
