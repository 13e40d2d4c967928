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

// Files whose parts pass the bound only together: five 4096x4096 pictures of
// 64 MiB each, as the frames of an MNG and as the layers of a PSD; and a
// progressive JPEG at the bound, whose decoder keeps the coefficients of the
// whole picture besides its pixels. Goal: refused before any part is made
// (peak_rise_MiB near 0); run each alone (--benchmark_filter) for its peak.
std::string blank_png(uint32_t side) {
  const std::string raw((1 + side / 8) * size_t(side), '\0');
  return test::kPngSignature + test::png_ihdr(side, side, 1, 0) + test::png_chunk("IDAT", test::zlib_compress(raw)) +
         test::png_chunk("IEND", "");
}

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string be16(uint16_t v) { return {char(v >> 8), char(v)}; }

std::string mng_of_five() {
  std::string file = std::string("\x8AMNG\r\n\x1A\n", 8) +
                     test::png_chunk("MHDR", be32(4096) + be32(4096) + be32(0) + std::string(16, '\0'));
  const std::string png = blank_png(4096);
  for (int i = 0; i < 5; ++i) file += png.substr(8);
  return file + test::png_chunk("MEND", "");
}

// Five layers of one raw channel each, 132 KB of data apiece (room for their
// pixels at the reader's 128 pixels a byte), over a 2x2 composite.
std::string psd_of_five() {
  const uint32_t data = 132 * 1024;
  std::string records, channels;
  for (int i = 0; i < 5; ++i) {
    records += be32(0) + be32(0) + be32(4096) + be32(4096) + be16(1) + be16(0) + be32(data) + "8BIMnorm" +
               std::string("\xFF\0\0\0", 4) + be32(12) + be32(0) + be32(0) + std::string(4, '\0');
    channels += be16(0) + std::string(data - 2, '\0');
  }
  const std::string info = be16(5) + records + channels;
  const std::string section = be32(uint32_t(info.size())) + info + be32(0);
  return "8BPS" + be16(1) + std::string(6, '\0') + be16(3) + be32(2) + be32(2) + be16(8) + be16(3) + be32(0) +
         be32(0) + be32(uint32_t(section.size())) + section + be16(0) + std::string(12, '\0');
}

void BM_MngFramesPastTheBound(benchmark::State& state) {
  static const std::string file = mng_of_five();
  load(state, file, true);
}

void BM_PsdLayersPastTheBound(benchmark::State& state) {
  static const std::string file = psd_of_five();
  load(state, file, true);
}

void BM_ProgressiveJpegAtTheBound(benchmark::State& state) {
  static const std::string file = test::claimed_jpeg(8192, 8192, 20 * 1024, true);
  load(state, file, true);
}

// The largest progressive JPEG a game shows: a 1280x17000 staff roll.
void BM_ProgressiveStaffRoll(benchmark::State& state) {
  static const std::string file = test::claimed_jpeg(1280, 17000, 8 * 1024, true);
  load(state, file, false);
}

BENCHMARK(BM_MngFramesPastTheBound)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PsdLayersPastTheBound)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProgressiveJpegAtTheBound)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProgressiveStaffRoll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NormalThumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngBomb)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JpegBomb)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
