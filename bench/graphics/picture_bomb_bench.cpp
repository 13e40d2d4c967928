// A save slot's thumbnail that claims a huge picture in a small file, against
// the thumbnail a game writes (320x180). Each load goes through Frames::Load
// from memory, as Sprite.LoadFile reads a slot. Goal: the bombs are refused
// in well under a second and do not raise the process's peak memory
// (peak_rise_MiB: how far the loads lifted the high-water mark).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <stdexcept>
#include <string>

#include "foundation/memory_stream.h"
#include "graphics/image.h"
#include "graphics/png.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/png_fixture.h"

namespace {

// A one-bit grey PNG of 23000 x 23000, all zeros: some 64 KB, deflated row
// by row so that making it does not raise the peak being measured.
std::string png_bomb() {
  const std::string row(1 + 23000 / 8 + 1, '\0');
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  std::string idat(128 * 1024, '\0');
  z.next_out = reinterpret_cast<Bytef*>(idat.data());
  z.avail_out = uInt(idat.size());
  for (int k = 0; k < 23000; ++k) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = uInt(row.size());
    deflate(&z, k + 1 == 23000 ? Z_FINISH : Z_NO_FLUSH);
  }
  idat.resize(z.total_out);
  deflateEnd(&z);
  return test::kPngSignature + test::png_ihdr(23000, 23000, 1, 0) + test::png_chunk("IDAT", idat) +
         test::png_chunk("IEND", "");
}

// A 16x8 JPEG whose frame header says 23000 x 23000, padded to 130 KB.
std::string jpeg_bomb() { return test::claimed_jpeg(23000, 23000, 130 * 1024); }

std::string thumbnail() {
  Image image;
  image.Create(4, 320, 180);
  for (int32_t i = 0; i < image.Size(); ++i) image.Data()[i] = uint8_t(i * 7 + i / 1280);
  buffer_io out;
  save_image_png(image, out, false);
  return std::string(out.bytes().begin(), out.bytes().end());
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024;
}

void load(benchmark::State& state, const std::string& file, bool refused) {
  const double before = peak_rss_mib();
  for (auto _ : state) {
    memory_in in(file.data(), int32_t(file.size()));
    Frames frames;
    bool failed = false;
    try {
      frames.Load(in);
    } catch (const std::runtime_error&) {
      failed = true;
    }
    if (failed != refused) state.SkipWithError(refused ? "loaded" : "refused");
    benchmark::DoNotOptimize(frames.Data());
  }
  state.counters["file_KiB"] = double(file.size()) / 1024;
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  state.counters["peak_rise_MiB"] = peak_rss_mib() - before;
}

void BM_NormalThumbnail(benchmark::State& state) {
  static const std::string file = thumbnail();
  load(state, file, false);
}

void BM_PngBomb(benchmark::State& state) {
  static const std::string file = png_bomb();
  load(state, file, true);
}

void BM_JpegBomb(benchmark::State& state) {
  static const std::string file = jpeg_bomb();
  load(state, file, true);
}

BENCHMARK(BM_NormalThumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngBomb)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JpegBomb)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
