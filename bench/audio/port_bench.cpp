// The sound ports' costs: decoding a static sound inside Play (on the main
// thread), the sound lock held by one refill of a streamed port, and one tick
// over 20 live ports. The mixer renders into memory between ticks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <time.h>
#include <memory>
#include <vector>

#include "audio/sound.h"
#include "audio/sound_port.h"
#include "foundation/memory_stream.h"
#include "platform/sound.h"
#include "platform/sound_mixer.h"
#include "platform/testing/test_sound_output.h"
#include "tests/support/ogg_fixture.h"
#include "tests/support/units.h"

namespace {

double now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The device over the in-memory mixer; the sound thread stays off so only
// the benchmark ticks.
struct Device {
  Device() {
    set_sound_output(&output);
    test::start_units({kSoundUnit, kSoundDeviceUnit});
    set_sound_thread_enabled(false);
    device.Init(1);
  }
  ~Device() {
    sound_shutdown();
    device.Term();
    test::end_units();
    set_sound_output(nullptr);
  }
  TestSoundOutput output;
  XSound device;
};

const std::string& ogg(int64_t samples) {
  static std::vector<std::pair<int64_t, std::unique_ptr<std::string>>> cache;
  for (auto& [n, bytes] : cache)
    if (n == samples) return *bytes;
  cache.emplace_back(samples, std::make_unique<std::string>(test::make_ogg({2, 44100, samples, {}})));
  return *cache.back().second;
}

void open(Sound& sound, const std::string& bytes) {
  memory_in in(bytes.data(), static_cast<int32_t>(bytes.size()));
  sound.Open(in);
}

void render(int32_t frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  sound_mixer().Render(out.data(), frames);
}

// A static sound just under the streaming threshold, decoded by Play.
void BM_StaticDecodeInPlay(benchmark::State& state) {
  Device device;
  const std::string& bytes = ogg(524000);
  Sound sound;
  open(sound, bytes);
  SoundPort port;
  double total_ms = 0;
  for (auto _ : state) {
    double start = now_ms();
    port.Play(sound, false);
    total_ms += now_ms() - start;
    port.Stop();
  }
  double mib = 524000.0 * 4 / (1 << 20);
  state.counters["ms_per_MiB"] = total_ms / (static_cast<double>(state.iterations()) * mib);
}
BENCHMARK(BM_StaticDecodeInPlay)->Unit(benchmark::kMillisecond);

// One tick whose streamed port refills a half: the time the sound thread
// holds the lock. Reports the mean per tick and the longest one seen.
void BM_RefillUnderTheLock(benchmark::State& state) {
  Device device;
  const std::string& bytes = ogg(int64_t{44100} * 60);
  Sound sound;
  open(sound, bytes);
  SoundPort port;
  port.Play(sound, true);
  update_ports();
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    render(kRingBytes / 8);  // one half of stereo frames
    state.ResumeTiming();
    double start = now_ms();
    update_ports();
    longest = std::max(longest, now_ms() - start);
  }
  state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_RefillUnderTheLock)->Unit(benchmark::kMillisecond)->Iterations(200);

// 20 ports with running fades (two of them streamed): 250 ms rendered, then
// one tick.
void BM_TickTwentyPorts(benchmark::State& state) {
  Device device;
  std::vector<std::unique_ptr<Sound>> sounds;
  std::vector<std::unique_ptr<SoundPort>> ports;
  for (int i = 0; i < 20; ++i) {
    sounds.push_back(std::make_unique<Sound>());
    open(*sounds.back(), i < 2 ? ogg(int64_t{44100} * 60) : ogg(44100));
    ports.push_back(std::make_unique<SoundPort>());
    ports.back()->Play(*sounds.back(), true);
  }
  update_ports();
  int flip = 0;
  for (auto _ : state) {
    state.PauseTiming();
    render(44100 / 4);
    flip ^= 1;
    for (auto& p : ports) {
      p->SetVolume(flip ? 20 : 90, 2000);
      p->SetPan(flip ? -50 : 50, 2000);
    }
    state.ResumeTiming();
    update_ports();
  }
}
BENCHMARK(BM_TickTwentyPorts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
