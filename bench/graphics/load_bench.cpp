// Loading a 1280x720 PNG and JPEG (baseline and progressive) through Frames::Load against decoding the
// same bytes with libpng / libjpeg-turbo directly into B, G, R, A rows. The
// ratio of FramesLoad to the warm buffer is the engine's overhead, new image
// store included (goal: at most 1.15).
//
// Every load makes a new image with a new Buffer, as a game does. The direct
// decoders run twice: into one warm buffer kept across iterations, and into a
// new Buffer each time as the engine does; the second pair isolates the
// readers' own overhead from the cost of the store.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <jpeglib.h>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/memory_stream.h"
#include "graphics/image.h"
#include "graphics/png.h"
#include "tests/support/jpeg_fixture.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// Smooth shading with a little grain, like a painted background.
std::vector<uint8_t> picture(int components) {
  std::vector<uint8_t> p(size_t(kWidth) * kHeight * components);
  uint32_t seed = 1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      int grain = int(seed >> 29) - 4;
      double v = std::sin(x * 0.011) * std::cos(y * 0.017) + std::sin((x + y) * 0.005);
      uint8_t* px = &p[(size_t(y) * kWidth + x) * components];
      for (int c = 0; c < components; ++c) {
        int value = int(128 + 60 * v * (c + 1) / 2 + x * c / 20 + grain);
        px[c] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
      }
      if (components == 4) px[3] = uint8_t(x < 100 ? x * 255 / 100 : 255);
    }
  return p;
}

const std::string& png_file() {
  static const std::string file = [] {
    Image image;
    image.Create(4, kWidth, kHeight);
    std::vector<uint8_t> p = picture(4);
    std::copy(p.begin(), p.end(), image.Data());
    buffer_io out;
    save_image_png(image, out, false);
    return std::string(out.bytes().begin(), out.bytes().end());
  }();
  return file;
}

const std::string& jpeg_file() {
  static const std::string file = test::make_jpeg({kWidth, kHeight, JCS_RGB, picture(3), false, false, false, 90});
  return file;
}

// The same picture as cjpeg -progressive writes it (libjpeg's ten scans):
// each row of blocks of each scan passes the engine's scan count and close
// check.
const std::string& progressive_jpeg_file() {
  static const std::string file = test::make_jpeg({kWidth, kHeight, JCS_RGB, picture(3), true, false, false, 90});
  return file;
}

void FramesLoad(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
    memory_in in(file.data(), int32_t(file.size()));
    Frames frames;
    frames.Load(in);
    benchmark::DoNotOptimize(frames[0].Data());
  }
  state.counters["bytes"] = double(file.size());
}

void BM_FramesLoad_Png(benchmark::State& state) { FramesLoad(state, png_file()); }
void BM_FramesLoad_Jpeg(benchmark::State& state) { FramesLoad(state, jpeg_file()); }
void BM_FramesLoad_ProgressiveJpeg(benchmark::State& state) { FramesLoad(state, progressive_jpeg_file()); }

struct png_source {
  const std::string* file;
  size_t at;
};

// The output rows: one warm block, or a fresh Buffer per iteration.
class output {
public:
  explicit output(bool fresh) : fresh_(fresh), warm_(size_t(kWidth) * kHeight * 4) {}
  uint8_t* Next() {
    if (!fresh_) return warm_.data();
    buffer_.Create(kWidth * kHeight * 4);
    return buffer_.Data();
  }

private:
  bool fresh_;
  std::vector<uint8_t> warm_;
  Buffer buffer_;
};

void Libpng(benchmark::State& state, bool fresh) {
  const std::string& file = png_file();
  output out(fresh);
  std::vector<png_bytep> rows(kHeight);
  for (auto _ : state) {
    uint8_t* pixels = out.Next();
    for (int y = 0; y < kHeight; ++y) rows[y] = pixels + size_t(y) * kWidth * 4;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_source source{&file, 0};
    png_set_read_fn(png, &source, [](png_structp p, png_bytep data, size_t count) {
      auto* s = static_cast<png_source*>(png_get_io_ptr(p));
      std::copy_n(s->file->data() + s->at, count, data);
      s->at += count;
    });
    png_read_info(png, info);
    png_set_bgr(png);
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels);
  }
}

void BM_Libpng_Png_WarmBuffer(benchmark::State& state) { Libpng(state, false); }
void BM_Libpng_Png_FreshBuffer(benchmark::State& state) { Libpng(state, true); }

void Libjpeg(benchmark::State& state, bool fresh) {
  const std::string& file = jpeg_file();
  output out(fresh);
  for (auto _ : state) {
    uint8_t* pixels = out.Next();
    test::decode_jpeg(file, JCS_EXT_BGRA, pixels, size_t(kWidth) * 4);
    benchmark::DoNotOptimize(pixels);
  }
}

void BM_Libjpeg_Jpeg_WarmBuffer(benchmark::State& state) { Libjpeg(state, false); }
void BM_Libjpeg_Jpeg_FreshBuffer(benchmark::State& state) { Libjpeg(state, true); }

}  // namespace

BENCHMARK(BM_FramesLoad_Png)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libpng_Png_FreshBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libpng_Png_WarmBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesLoad_Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesLoad_ProgressiveJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libjpeg_Jpeg_FreshBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libjpeg_Jpeg_WarmBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
