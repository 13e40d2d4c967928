// Full-screen (1280 x 720) blits and fills against the memory limit (memcpy,
// memset of the same frame) and against pixman on the same buffers.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "bench/support/bandwidth_floor.h"
#include "graphics/blend_tables.h"
#include "graphics/blit.h"
#include "graphics/pixel_kernels.h"

namespace {

// Every kernel works on one full frame of 1280 x 720 pixels at 4 bytes each, so frame_bytes is
// 3,686,400, the amount each iteration reports.
constexpr int width = 1280, height = 720;
constexpr size_t frame_bytes = size_t{width} * height * 4;

// Picks the alpha pattern source_frame writes; the colour bits come from the same generator either
// way.
enum class Alpha { random, sprite };

// random: every pixel has its own alpha, so every pair is blended.
// sprite: a character picture: opaque inside, transparent around it, and a
// few pixels of soft edge between.
Image source_frame(Alpha kind) {
  Image img;
  img.Create(4, width, height);
  // A fixed seed makes both pictures the same on every run. Each pixel draws one number whatever
  // the kind, so the sprite has the random picture's colours and differs only in alpha.
  std::mt19937 random(7);
  auto* p = reinterpret_cast<uint32_t*>(img.Data());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t v = static_cast<uint32_t>(random());
      if (kind == Alpha::sprite) {
        // edge is the distance past the sprite's side, |x - 640| - 320. Below -4 the pixel is
        // opaque and above 4 it is transparent. In between, alpha falls 28 a step: edge -4 gives
        // 239, 0 gives 127 and 4 gives 15, so the soft bands are columns 316 to 324 and 956 to
        // 964.
        const int edge = std::abs(x - width / 2) - width / 4;
        const uint32_t a = edge < -4 ? 255 : edge > 4 ? 0 : static_cast<uint32_t>(127 - edge * 28);
        // Keeps the low 24 bits and puts alpha in the top byte of the 32-bit word, where pixman's
        // a8r8g8b8 format reads it below.
        v = (v & 0x00FFFFFF) | a << 24;
      }
      // Indexing by y * width assumes rows lie width pixels apart, with no padding.
      p[y * width + x] = v;
    }
  }
  return img;
}

// One screen and the two sources, shared by every benchmark. The screen is never reset, so each
// benchmark starts from whatever the one before left in it.
struct Frames {
  Frames() {
    screen.Create(4, width, height);
    fill_image(screen, 0xFF336699);
    random_alpha = source_frame(Alpha::random);
    sprite = source_frame(Alpha::sprite);
  }
  Image screen, random_alpha, sprite;
};

// Built on the first call, which each benchmark makes before its timed loop, so making the
// pictures is never timed.
Frames& frames() {
  static Frames f;
  return f;
}

// On a shared machine the fastest repetition is the steadiest figure.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Counts one frame per iteration whatever the kernel reads and writes, so every rate compares
// directly with memcpy's; for example, 1000 iterations report 3,686,400,000 bytes.
void account(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame_bytes));
}

void BM_memcpy(benchmark::State& state) {
  Frames& f = frames();
  for (auto _ : state) {
    std::memcpy(f.screen.Data(), f.random_alpha.Data(), frame_bytes);
    // Makes the stores to the screen count as observed, so the loop cannot be dropped as dead
    // writes.
    benchmark::ClobberMemory();
  }
  account(state);
}
BENCHMARK(BM_memcpy)->ComputeStatistics("min", fastest);

void BM_memset(benchmark::State& state) {
  Frames& f = frames();
  for (auto _ : state) {
    std::memset(f.screen.Data(), 0x80, frame_bytes);
    benchmark::ClobberMemory();
  }
  account(state);
}
BENCHMARK(BM_memset)->ComputeStatistics("min", fastest);

// The floor of alpha over: read the source and the screen, write the screen.
void BM_floor_read2_write1(benchmark::State& state) {
  Frames& f = frames();
  for (auto _ : state) {
    floor_pass::read2_write1(f.screen.Data(), f.random_alpha.Data(), frame_bytes);
    benchmark::ClobberMemory();
  }
  account(state);
}
BENCHMARK(BM_floor_read2_write1)->ComputeStatistics("min", fastest);

void BM_copy_blt_image(benchmark::State& state) {
  Frames& f = frames();
  for (auto _ : state) {
    // The source is screen-sized and placed at 0,0, so the whole frame is copied.
    blt_image(f.screen, 0, 0, f.random_alpha);
    benchmark::ClobberMemory();
  }
  account(state);
}
BENCHMARK(BM_copy_blt_image)->ComputeStatistics("min", fastest);

void BM_fill_image(benchmark::State& state) {
  Frames& f = frames();
  for (auto _ : state) {
    fill_image(f.screen, 0xFF102030);
    benchmark::ClobberMemory();
  }
  account(state);
}
BENCHMARK(BM_fill_image)->ComputeStatistics("min", fastest);

void BM_fill_image_opacity(benchmark::State& state) {
  Frames& f = frames();
  for (auto _ : state) {
    fill_image_opacity(f.screen, 0xFF102030, 128);
    benchmark::ClobberMemory();
  }
  account(state);
}
BENCHMARK(BM_fill_image_opacity)->ComputeStatistics("min", fastest);

// Argument 1 selects the sprite, and 0 selects the picture with random alpha.
Image& source(Frames& f, const benchmark::State& state) { return state.range(0) ? f.sprite : f.random_alpha; }

// Alpha over (draw_image); argument 0: random alpha, 1: sprite.
void BM_alpha_over_draw_image(benchmark::State& state) {
  Frames& f = frames();
  Image& src = source(f, state);
  for (auto _ : state) {
    draw_image(f.screen, 0, 0, src);
    benchmark::ClobberMemory();
  }
  account(state);
}
BENCHMARK(BM_alpha_over_draw_image)->Arg(0)->Arg(1)->ComputeStatistics("min", fastest);

void BM_opacity_draw_image_opacity(benchmark::State& state) {
  Frames& f = frames();
  Image& src = source(f, state);
  for (auto _ : state) {
    draw_image_opacity(f.screen, 0, 0, src, 128);
    benchmark::ClobberMemory();
  }
  account(state);
}
BENCHMARK(BM_opacity_draw_image_opacity)->Arg(0)->Arg(1)->ComputeStatistics("min", fastest);

// The crossfade: an opaque copy at an opacity.
void BM_opacity_blt_image_opacity(benchmark::State& state) {
  Frames& f = frames();
  for (auto _ : state) {
    blt_image_opacity(f.screen, 0, 0, f.random_alpha, 128);
    benchmark::ClobberMemory();
  }
  account(state);
}
BENCHMARK(BM_opacity_blt_image_opacity)->ComputeStatistics("min", fastest);

void BM_layer_image_opacity(benchmark::State& state) {
  Frames& f = frames();
  Image& src = source(f, state);
  for (auto _ : state) {
    layer_image_opacity(f.screen, 0, 0, src, 255);
    benchmark::ClobberMemory();
  }
  account(state);
}
BENCHMARK(BM_layer_image_opacity)->Arg(0)->Arg(1)->ComputeStatistics("min", fastest);

// Wraps the image's own pixels, with its pitch as the row stride. pixman does not copy bits handed
// to it, so compositing writes straight into the Image. Each wrapper must be released with
// pixman_image_unref.
pixman_image_t* wrap(Image& img) {
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, img.Width(), img.Height(),
                                  reinterpret_cast<uint32_t*>(img.Data()), img.Pitch());
}

// pixman's OVER (and SRC, and fill) on the same buffers; argument as above.
void BM_pixman_over(benchmark::State& state) {
  Frames& f = frames();
  // The wrappers are made before the timed loop and released after it, so only compositing is
  // timed.
  pixman_image_t* dst = wrap(f.screen);
  pixman_image_t* src = wrap(source(f, state));
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, width, height);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  account(state);
}
BENCHMARK(BM_pixman_over)->Arg(0)->Arg(1)->ComputeStatistics("min", fastest);

// OVER through a solid half-strength mask: pixman's opacity blend.
void BM_pixman_over_opacity(benchmark::State& state) {
  Frames& f = frames();
  pixman_image_t* dst = wrap(f.screen);
  pixman_image_t* src = wrap(source(f, state));
  // pixman colours use 16 bits a channel, so 0x8000 is about half of 0xFFFF, close to the opacity
  // 128 the engine's kernels are given.
  const pixman_color_t half = {0x8000, 0x8000, 0x8000, 0x8000};
  pixman_image_t* mask = pixman_image_create_solid_fill(&half);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, width, height);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
  account(state);
}
BENCHMARK(BM_pixman_over_opacity)->Arg(0)->Arg(1)->ComputeStatistics("min", fastest);

void BM_pixman_src_copy(benchmark::State& state) {
  Frames& f = frames();
  pixman_image_t* dst = wrap(f.screen);
  pixman_image_t* src = wrap(f.random_alpha);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, width, height);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  account(state);
}
BENCHMARK(BM_pixman_src_copy)->ComputeStatistics("min", fastest);

void BM_pixman_fill(benchmark::State& state) {
  Frames& f = frames();
  for (auto _ : state) {
    // pixman_fill takes its stride in 32-bit words, so width is exactly one row; 32 is the bits
    // per pixel.
    pixman_fill(reinterpret_cast<uint32_t*>(f.screen.Data()), width, 32, 0, 0, width, height, 0xFF102030);
    benchmark::ClobberMemory();
  }
  account(state);
}
BENCHMARK(BM_pixman_fill)->ComputeStatistics("min", fastest);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Writes pixel_kernels().name into the run's context, so each report names the kernel set it
  // measured.
  benchmark::AddCustomContext("pixel kernels", pixel_kernels().name);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
