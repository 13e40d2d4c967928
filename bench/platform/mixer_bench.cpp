// Mixing cost: sixteen playing buffers (a mix of rates and channel counts)
// rendered for one second of output; the time per iteration is the fraction
// of one core that mixing takes in real time.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/sound.h"
#include "platform/sound_mixer.h"
#include "platform/testing/test_sound_output.h"
#include "tests/support/units.h"

namespace {

void BM_Mix16BuffersOneSecond(benchmark::State& state) {
  TestSoundOutput output;
  set_sound_output(&output);
  test::Units units({kSoundDeviceUnit});
  XSound device;
  device.Init(1);
  std::vector<std::unique_ptr<XSoundBuf>> buffers;
  const int rates[] = {44100, 22050, 48000, 32000};
  for (int i = 0; i < 16; ++i) {
    auto b = std::make_unique<XSoundBuf>();
    b->Create(1 + i % 2, rates[i % 4], 524288);
    {
      XSoundBuf::Lock lock(*b, 0, 524288);
      auto* p = static_cast<int16_t*>(lock.first);
      for (uint32_t k = 0; k < lock.first_size / 2; ++k) p[k] = static_cast<int16_t>(k * 37 + i);
    }
    b->SetVolume(30 + i * 4, 100);
    b->SetPan(i * 12 - 90, 100);
    b->Play(true);
    buffers.push_back(std::move(b));
  }
  std::vector<int16_t> out(2 * 1024);
  for (auto _ : state) {
    // The device pulls 1024 frames at a time.
    for (int done = 0; done < SoundMixer::kRate; done += 1024) sound_mixer().Render(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  buffers.clear();
  device.Term();
  set_sound_output(nullptr);
}
BENCHMARK(BM_Mix16BuffersOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
