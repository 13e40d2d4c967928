// Loading a 1280x720 PSD with eight layers and a 30-frame 1280x720 MNG
// through Frames::Load, against ImageMagick decoding the same files to raw
// R, G, B, A (the composite and every layer, every frame). ImageMagick runs
// as the command, so its figure includes the start of the program; the
// start alone is measured too (decoding a 1x1 PNG), and the ratios are
// quoted both ways.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "foundation/memory_stream.h"
#include "graphics/image.h"
#include "tests/support/temp_dir.h"

namespace {

// Made at the first use, removed at exit.
std::string folder() {
  static const test::TempDir made;
  return made.path();
}

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::abort();
}

// A cloudy background and eight half-transparent layers cut from
// shifted copies of it, each at its own offset; RLE, as editors write it.
const std::string& psd_path() {
  static const std::string path = [] {
    std::string out = folder() + "/layers.psd";
    std::string command = "convert -seed 7 -size 1280x720 plasma:";
    for (int i = 0; i < 8; ++i) {
      int w = 400 + 100 * i, h = 300 + 50 * i;
      command += " \\( -clone 0 -roll +" + std::to_string(97 * i) + "+0 -crop " + std::to_string(w) + "x" +
                 std::to_string(h) + "+" + std::to_string(40 * i) + "+" + std::to_string(20 * i) +
                 " -alpha set -channel A -evaluate set 75% +channel -set label layer" + std::to_string(i) + " \\)";
    }
    run(command + " -depth 8 -compress RLE " + out);
    return out;
  }();
  return path;
}

const std::string& mng_path() {
  static const std::string path = [] {
    std::string out = folder() + "/anim.mng";
    // A shaded backdrop with a ball rolling across it.
    std::string command = "convert -size 1280x720 gradient:navy-orange";
    for (int i = 0; i < 30; ++i) {
      std::string x = std::to_string(100 + 36 * i), edge = std::to_string(160 + 36 * i);
      command += " \\( -clone 0 -fill white -draw 'circle " + x + ",360 " + edge + ",360' \\)";
    }
    run(command + " -delete 0 -depth 8 -delay 4 -loop 0 " + out);
    return out;
  }();
  return path;
}

const std::string& tiny_png_path() {
  static const std::string path = [] {
    std::string out = folder() + "/tiny.png";
    run("convert -size 1x1 xc:red " + out);
    return out;
  }();
  return path;
}

void FramesLoad(benchmark::State& state, const std::string& path, size_t frames_expected) {
  std::string file = test::read_file(path);
  for (auto _ : state) {
    memory_in in(file.data(), int32_t(file.size()));
    Frames frames;
    frames.Load(in);
    if (frames.size() != frames_expected) state.SkipWithError("wrong frame count");
    benchmark::DoNotOptimize(frames.Data());
  }
  state.counters["bytes"] = double(file.size());
}

void ImageMagick(benchmark::State& state, const std::string& path) {
  std::string command = "convert '" + path + "' -depth 8 rgba:/dev/null";
  for (auto _ : state) run(command);
}

void BM_FramesLoad_Psd8Layers(benchmark::State& state) { FramesLoad(state, psd_path(), 8); }
void BM_ImageMagick_Psd8Layers(benchmark::State& state) { ImageMagick(state, psd_path()); }
void BM_FramesLoad_Mng30Frames(benchmark::State& state) { FramesLoad(state, mng_path(), 30); }
void BM_ImageMagick_Mng30Frames(benchmark::State& state) { ImageMagick(state, mng_path()); }
void BM_ImageMagick_StartOnly(benchmark::State& state) { ImageMagick(state, tiny_png_path()); }

}  // namespace

BENCHMARK(BM_FramesLoad_Psd8Layers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageMagick_Psd8Layers)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FramesLoad_Mng30Frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageMagick_Mng30Frames)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ImageMagick_StartOnly)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
