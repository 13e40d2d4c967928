// Movie playback cost on a 1280x720, 30 frames a second clip (H.264 with an
// AAC tone, made with the ffmpeg tool):
//   BM_MovieDecodePresentRate: pictures decoded, scaled and presented as
//     fast as they come; the "fps" counter against the clip's 30 is the
//     headroom.
//   BM_MoviePlaybackCpu: the clip played in real time with its sound on
//     the audio device; "cpu_per_second" is the process's CPU seconds per
//     second of playback (all threads: decoder, device, main).
// Presentation goes to the real window when an X server is there
// (SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 1280x720x24" ...), else
// to SDL's dummy video driver.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "foundation/timer.h"
#include "graphics/image.h"
#include "bench/platform/bench_window.h"
#include "platform/ffmpeg/ffmpeg_movie.h"
#include "platform/sdl2/sdl_sound_output.h"
#include "platform/sdl2/sdl_window_system.h"
#include "platform/sound.h"
#include "platform/window.h"

namespace {

const std::string& clip() {
  static std::string path;
  if (path.empty()) {
    path = "/tmp/tavi_movie_bench_" + std::to_string(getpid()) + ".mp4";
    std::string cmd =
        "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=5 "
        "-f lavfi -i sine=frequency=440:duration=5 -c:v libx264 -preset veryfast -pix_fmt yuv420p "
        "-c:a aac '" + path + "'";
    if (std::system(cmd.c_str()) != 0) path.clear();
  }
  return path;
}

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

uint32_t paced_now = 0;
uint32_t paced_tick() { return paced_now; }

void BM_MovieDecodePresentRate(benchmark::State& state) {
  if (clip().empty()) return state.SkipWithError("ffmpeg could not make the clip");
  // The sound device's unit, the device never opened: the movie runs on the
  // (paced) wall clock.
  bench::BenchWindow stage{kSoundDeviceUnit};
  if (!stage.window.handle) return state.SkipWithError("no video");
  int64_t frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    paced_now = 0;
    set_tick_source(paced_tick);
    auto movie = open_ffmpeg_movie(clip(), 1280, 720);
    set_tick_source(nullptr);
    Timer real;
    // The clock moves one picture on each time a picture was shown, so the
    // worker's speed alone sets the pace.
    set_tick_source(paced_tick);
    while (movie->IsPlaying()) {
      if (const Image* f = movie->DueFrame()) {
        stage.draw.PresentStretched(*f);
        ++frames;
        paced_now += 34;
      } else {
        usleep(200);
      }
    }
    set_tick_source(nullptr);
    seconds += real.Get() / 1000.0;
    stage.pump();
  }
  state.counters["fps"] = frames / seconds;
  state.counters["frames"] = static_cast<double>(frames) / state.iterations();
}
BENCHMARK(BM_MovieDecodePresentRate)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MoviePlaybackCpu(benchmark::State& state) {
  if (clip().empty()) return state.SkipWithError("ffmpeg could not make the clip");
  bench::BenchWindow stage{kSoundDeviceUnit};
  if (!stage.window.handle) return state.SkipWithError("no video");
  SdlSoundOutput output;
  set_sound_output(&output);
  XSound device;
  try {
    device.Init(stage.window.handle);
  } catch (...) {
    return state.SkipWithError("no audio device");
  }
  double cpu = 0, played = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    double start = cpu_seconds();
    Timer real;
    auto movie = open_ffmpeg_movie(clip(), 1280, 720);
    while (movie->IsPlaying()) {
      if (const Image* f = movie->DueFrame()) {
        stage.draw.PresentStretched(*f);
        ++frames;
      }
      usleep(static_cast<useconds_t>(std::max(1, std::min(movie->NextFrameIn(), 10))) * 1000);
      stage.pump();
    }
    movie.reset();
    cpu += cpu_seconds() - start;
    played += real.Get() / 1000.0;
  }
  state.counters["cpu_per_second"] = cpu / played;
  state.counters["shown_fps"] = frames / played;
  device.Term();
  set_sound_output(nullptr);
}
BENCHMARK(BM_MoviePlaybackCpu)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
