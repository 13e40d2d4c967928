// Composing the stage per frame: a background, three actors with soft alpha
// edges and a visual, into the 1280 x 720 screen, next to a plain memcpy of
// one screen. Both count one screen of bytes per frame. The stage is the
// same from frame to frame unless a benchmark says otherwise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "foundation/memory_stream.h"
#include "graphics/png.h"
#include "pack/pack_storage.h"
#include "stage/stage_module.h"
#include "tests/support/quiet_hooks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/units.h"

namespace {

constexpr int64_t kScreenBytes = int64_t(kScreenWidth) * kScreenHeight * 4;

uint32_t* pixels(Image& image) { return reinterpret_cast<uint32_t*>(image.Data()); }

// Opaque noise-like pixels, so nothing is cheaper than in a real picture.
Frame opaque_picture(int32_t w, int32_t h, uint32_t seed) {
  Frame f;
  f.Create(4, w, h);
  for (int32_t i = 0; i < w * h; ++i) pixels(f)[i] = 0xFF000000u | ((uint32_t(i) * 2654435761u + seed) >> 8);
  return f;
}

// A standing figure: an opaque ellipse with a soft 24-pixel rim, transparent
// around it, like a character sprite.
Frame actor_picture(int32_t w, int32_t h, uint32_t colour) {
  Frame f;
  f.Create(4, w, h);
  const double cx = w / 2.0, cy = h / 2.0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double dx = (x - cx) / cx, dy = (y - cy) / cy;
      const double inside = (1 - std::sqrt(dx * dx + dy * dy)) * cx / 24;
      const uint32_t a = inside <= 0 ? 0 : inside >= 1 ? 255 : uint32_t(inside * 255);
      pixels(f)[y * w + x] = a << 24 | colour;
    }
  return f;
}

void write(const std::string& folder, const std::string& name, const Frame& frame) {
  std::filesystem::create_directories(folder);
  buffer_io out;
  save_frame_png(frame, out, false);
  test::write_file(folder + "/" + name + ".png", std::string(out.bytes().begin(), out.bytes().end()));
}

// The stage of one scene, its images loaded by a first composition.
class Scene {
public:
  Scene() {
    write(root_ + "/image/back", "Broom", opaque_picture(1280, 720, 1));
    write(root_ + "/image/actor", "a", actor_picture(500, 700, 0xC08060));
    write(root_ + "/image/actor", "b", actor_picture(460, 680, 0x6080C0));
    write(root_ + "/image/actor", "c", actor_picture(420, 640, 0x80C060));
    write(root_ + "/image/visual", "frame", opaque_picture(640, 360, 2));
    test::install_quiet_hooks();
    resource_store().AddDirectory(root_.c_str());
    Stage& stage = the_stage();
    stage.Assign(1, "Broom");
    stage.Assign(2, "a");
    stage.Assign(3, "b");
    stage.Assign(4, "c");
    stage.Slot(2).x = -320, stage.Slot(4).x = 320;
    stage.Slot(0).name = "frame";  // no command shows both, but composition draws both
    stage.Slot(0).x = 320, stage.Slot(0).y = 180;
    screen.Create(4, kScreenWidth, kScreenHeight);
    the_stage().Compose(screen);
  }
  Image screen;

private:
  test::TempDir folder_;
  const std::string root_ = folder_.path();
  test::Units units_{kStageUnit, kSystemVmUnit, kResourceStoreUnit};
};

void compose_each_frame(benchmark::State& state, void (*compose)(Image&)) {
  Scene scene;
  for (auto _ : state) {
    compose(scene.screen);
    benchmark::DoNotOptimize(scene.screen.Data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kScreenBytes);
}

void BM_ComposeFullStage(benchmark::State& state) {
  compose_each_frame(state, [](Image& target) { the_stage().Compose(target); });
}
BENCHMARK(BM_ComposeFullStage)->Unit(benchmark::kMicrosecond);

// Every frame an actor stands somewhere else, as in a motion, so what each
// row draws is worked out again every frame.
void BM_ComposeStageWithAMovingActor(benchmark::State& state) {
  Scene scene;
  ImagePort& actor = the_stage().Slot(3);
  for (auto _ : state) {
    actor.x = actor.x == 0 ? 2 : 0;
    the_stage().Compose(scene.screen);
    benchmark::DoNotOptimize(scene.screen.Data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kScreenBytes);
}
BENCHMARK(BM_ComposeStageWithAMovingActor)->Unit(benchmark::kMicrosecond);

void BM_ComposeBackgroundAndVisual(benchmark::State& state) {
  compose_each_frame(state, [](Image& target) { the_stage().ComposeBase(target); });
}
BENCHMARK(BM_ComposeBackgroundAndVisual)->Unit(benchmark::kMicrosecond);

void BM_MemcpyScreen(benchmark::State& state) {
  std::vector<uint8_t> from(static_cast<size_t>(kScreenBytes), 1);
  std::vector<uint8_t> to(static_cast<size_t>(kScreenBytes));
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kScreenBytes);
}
BENCHMARK(BM_MemcpyScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
