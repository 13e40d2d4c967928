// CPU use of an idle game: the main loop with no script left, and a story
// waiting for input, each on SDL's window system (the dummy driver unless
// SDL_VIDEODRIVER says otherwise, e.g. x11 under Xvfb). Reports the share of
// one core used and how late a posted message is seen. Then the program
// itself under its own Xvfb, sitting in a long "wait" command: the share of
// one core the whole process uses.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <thread>

#include "bench/support/story_game.h"
#include "foundation/timer.h"
#include "pack/pack_storage.h"
#include "platform/sdl2/sdl_window_system.h"
#include "platform/window.h"
#include "shell/game_script.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "shell/shell_unit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/units.h"
#include "tests/support/xvfb.h"

extern char** environ;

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
  // The main window opens the sound device as it is made.
  test::start_units({kWindowUnit, kSoundDeviceUnit, kResourceStoreUnit, kShellUnit});
  main_window().Create();
  double share = 0, latency = 0;
  for (auto _ : state) {
    // A second of idling with no script on the stack (the pass waits for a
    // message), ended by a click from the window system: the share of a core
    // used meanwhile, and how soon the click is handled.
    post_input_code(0);
    std::atomic<uint32_t> sent{0};
    std::thread player([&] {
      SDL_Delay(1000);
      SDL_Event click{};
      click.type = SDL_MOUSEBUTTONDOWN;
      click.button.windowID = static_cast<Uint32>(main_window().handle);
      click.button.button = SDL_BUTTON_LEFT;
      click.button.state = SDL_PRESSED;
      sent = current_tick();
      SDL_PushEvent(&click);
    });
    const double before = cpu_seconds();
    Timer wall;
    while (get_input_code() == 0 && !quit_seen()) main_loop_pass();
    share = (cpu_seconds() - before) / (wall.Get() / 1000.0);
    latency = current_tick() - sent;
    player.join();
    if (quit_seen()) {
      state.SkipWithError("the game quit while idling");
      break;
    }
  }
  state.counters["cpu_share_of_a_core"] = share;
  state.counters["input_latency_ms"] = latency;
  if (main_window().handle) destroy_window(main_window().handle);
  test::end_units();
  set_window_system(nullptr);
}
BENCHMARK(BM_IdleMainLoop)->Iterations(3)->Unit(benchmark::kMillisecond);

// User plus system time of another process, in seconds; -1 once it is gone.
double cpu_seconds_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  // utime and stime are fields 14 and 15; the name, field 2, ends at ')'.
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_ProgramIdleAtWait(benchmark::State& state) {
  test::Xvfb server("1280x720x24");
  if (!server.running()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  test::TempDir dir;
  const std::string game =
      bench::story_game(dir, server, ".system\n::Config <- {NoActive = 0, Effect = 1}\n.end\n.wait 1000\n");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  std::string program = TAVI_PROGRAM;
  std::vector<char*> argv{program.data(), const_cast<char*>(game.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    state.SkipWithError("cannot start the program");
    return;
  }
  // Past start-up: the window is up and the story sits in its wait.
  sleep(2);
  double share = 0;
  for (auto _ : state) {
    const double before = cpu_seconds_of(pid);
    Timer wall;
    // Long enough that the clock ticks of /proc (10 ms) resolve a share
    // well under 1 %.
    sleep(10);
    share = (cpu_seconds_of(pid) - before) / (wall.Get() / 1000.0);
  }
  state.counters["cpu_share_of_a_core"] = share;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_ProgramIdleAtWait)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
