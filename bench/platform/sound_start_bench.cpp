// How late a sound effect starts while music plays, with the device period
// asked for today and with the shorter one before it: the time from Play to
// the pull that hands the effect's first frames to the device (what the
// driver buffers behind that comes on top). SDL's dummy driver keeps the
// real device thread's timing without a sound card.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "platform/sdl2/sdl_sound_output.h"
#include "platform/sound.h"
#include "tests/support/units.h"

namespace {

double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

void fill(XSoundBuf& buffer, int bytes, int16_t value) {
  buffer.Create(2, 44100, bytes);
  XSoundBuf::Lock lock(buffer, 0, static_cast<uint32_t>(bytes));
  std::fill_n(static_cast<int16_t*>(lock.first), lock.first_size / 2, value);
}

void BM_EffectStartWhileMusicPlays(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  SdlSoundOutput output(static_cast<int>(state.range(0)));
  set_sound_output(&output);
  test::Units units({kSoundDeviceUnit});
  XSound device;
  device.Init(1);
  if (!XSound::IsOpen()) return state.SkipWithError("no sound device");
  XSoundBuf music, effect;
  fill(music, 4 * 44100, 100);
  fill(effect, 4 * 4410, 1000);  // a tenth of a second
  music.Play(true);
  std::mt19937 random(7);
  double total = 0, worst = 0;
  for (auto _ : state) {
    usleep(std::uniform_int_distribution<>(1000, 60000)(random));  // any phase of the period
    const uint64_t before = effect.GetPlayedFrames();
    const double started = now_ms();
    effect.Play(false);
    while (effect.GetPlayedFrames() == before) usleep(100);
    const double ms = now_ms() - started;
    total += ms;
    worst = std::max(worst, ms);
    state.SetIterationTime(ms / 1000);
    while (effect.IsPlaying()) usleep(1000);
  }
  state.counters["mean_ms"] = total / static_cast<double>(state.iterations());
  state.counters["worst_ms"] = worst;
  music.Stop();
  effect.Release();
  music.Release();
  device.Term();
  set_sound_output(nullptr);
}
BENCHMARK(BM_EffectStartWhileMusicPlays)
    ->Arg(1024)->Arg(SdlSoundOutput::kPeriodFrames)->UseManualTime()->Iterations(60)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
