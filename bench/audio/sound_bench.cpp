// Decoding a 60 s stereo file through Sound against ov_read on the same bytes;
// the "realtime" counter is seconds of sound decoded per second.
#include <benchmark/benchmark.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "audio/sound_ogg.h"
#include "foundation/memory_stream.h"
#include "tests/support/ogg_fixture.h"

namespace {

constexpr int kSeconds = 60;
// 262144 bytes, which is 65536 stereo 16-bit frames, or about 1.49 s at 44100 Hz, per read.
constexpr int32_t kChunk = 0x40000;  // one half of a streaming port's ring

const std::string& sixty_seconds() {
  // Built once and shared, so both benchmarks decode identical bytes.
  static const std::string ogg = test::make_ogg({2, 44100, int64_t{44100} * kSeconds, {}});
  return ogg;
}

void report(benchmark::State& state) {
  // Multiplied by iterations and divided by elapsed time: at 0.5 s per iteration this reports 120,
  // that is 120 seconds of sound per second.
  state.counters["realtime"] =
      benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Sound(benchmark::State& state) {
  const std::string& ogg = sixty_seconds();
  std::vector<char> buffer(kChunk);
  for (auto _ : state) {
    Sound sound;
    // A fresh Sound and stream each iteration, so opening and preparing are timed along with
    // decoding.
    proxy_in in(smart_ptr<stream_in>(new memory_in(ogg.data(), static_cast<int32_t>(ogg.size()))));
    sound.Open(in);
    sound.Prepare();
    while (sound.Read(buffer.data(), kChunk, false)) benchmark::DoNotOptimize(buffer.data());
  }
  report(state);
}

void BM_OvReadDirect(benchmark::State& state) {
  const std::string& ogg = sixty_seconds();
  std::vector<char> buffer(kChunk);
  for (auto _ : state) {
    test::OggMemory m{&ogg};
    OggVorbis_File vf;
    if (test::ov_open_memory(m, vf) < 0) {
      state.SkipWithError("open");
      break;
    }
    int section = 0;
    // Fills each chunk as Sound's reads do; ov_read may return fewer bytes than asked, so the
    // inner loop repeats.
    for (;;) {
      int32_t rest = kChunk;
      char* p = buffer.data();
      long n = 1;
      // Little-endian, 2-byte, signed samples; n <= 0 means end of stream or an error, which ends
      // the outer loop.
      while (rest > 0 && (n = ov_read(&vf, p, rest, 0, 2, 1, &section)) > 0) {
        p += n;
        rest -= static_cast<int32_t>(n);
      }
      benchmark::DoNotOptimize(buffer.data());
      if (n <= 0) break;
    }
    ov_clear(&vf);
  }
  report(state);
}

BENCHMARK(BM_Sound)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_OvReadDirect)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
