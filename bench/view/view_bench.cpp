// One full-screen (1280 x 720) transition frame per kernel against a plain
// copy of the same frame, and the frames per second of a whole 500 ms
// crossfade run through the frame loop with a shell that costs nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "bench/support/bandwidth_floor.h"
#include "graphics/image.h"
#include "graphics/transition_kernels.h"
#include "stage/stage_module.h"
#include "platform/sound.h"
#include "platform/testing/test_window_system.h"
#include "platform/window.h"
#include "shell/game_window.h"
#include "shell/shell_unit.h"
#include "sqbind/squat.h"
#include "tests/support/units.h"
#include "view/image_view.h"
#include "view/view_module.h"

namespace {

constexpr size_t frame_bytes = size_t{1280} * 720 * 4;

// Aligned as the engine's images are, so a vector never straddles two cache
// lines more often than it does in the game.
struct Frame {
  Frame() { image.Create(4, 1280, 720); }
  uint8_t* data() { return image.Data(); }
  uint8_t& operator[](size_t i) { return image.Data()[i]; }
  Image image;
};

struct Buffers {
  Buffers() {
    std::mt19937 random(26);
    for (size_t i = 0; i < frame_bytes; ++i) {
      from[i] = uint8_t(random());
      to[i] = uint8_t(random());
      mask[i] = uint8_t(random());
    }
  }
  Frame dst, from, to, mask;
};

Buffers& buffers() {
  static Buffers b;
  return b;
}

// On a shared machine the fastest repetition is the steadiest figure.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

template <typename F>
void frames(benchmark::State& state, F frame) {
  for (auto _ : state) {
    frame();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame_bytes));
}

void BM_Memcpy(benchmark::State& state) {
  Buffers& b = buffers();
  frames(state, [&] { std::memcpy(b.dst.data(), b.from.data(), frame_bytes); });
}

// The floor of the mask wipes: read from, to and mask, write the screen.
void BM_FloorRead3Write1(benchmark::State& state) {
  Buffers& b = buffers();
  frames(state, [&] { floor_pass::read3_write1(b.dst.data(), b.from.data(), b.to.data(), b.mask.data(), frame_bytes); });
}

void BM_Crossfade(benchmark::State& state, const TransitionKernels& k) {
  Buffers& b = buffers();
  frames(state, [&] { k.blend_fade(b.dst.data(), b.from.data(), b.to.data(), 128, int(frame_bytes)); });
}

void BM_HardWipe(benchmark::State& state, const TransitionKernels& k) {
  Buffers& b = buffers();
  frames(state, [&] { k.blend_mask(b.dst.data(), b.from.data(), b.to.data(), b.mask.data(), 128, int(frame_bytes)); });
}

void BM_SoftWipe(benchmark::State& state, const TransitionKernels& k) {
  Buffers& b = buffers();
  frames(state,
         [&] { k.blend_mask_soft(b.dst.data(), b.from.data(), b.to.data(), b.mask.data(), 128, int(frame_bytes)); });
}

// The shell's own pump and window over a back end where pumps find nothing
// and presenting costs nothing.
class IdleWindows : public TestWindowSystem {
public:
  bool Present(WindowHandle, const uint8_t*, int32_t, int32_t, int32_t, const Rect*) override {
    ++presented;
    return true;
  }
  int64_t presented = 0;
};

// "." with nothing queued, effects on: a 500 ms crossfade on the real clock.
void BM_WholeTransition(benchmark::State& state) {
  IdleWindows windows;
  set_window_system(&windows);
  test::start_units({kWindowUnit, kSoundDeviceUnit, kStageUnit, kSystemVmUnit, kShellUnit, kViewUnit});
  main_window().Create();
  {
    Squat::Section section(system_vm);
    sq_pushroottable(system_vm.vm);
    sq_pushstring(system_vm.vm, "Config", -1);
    sq_newtable(system_vm.vm);
    sq_pushstring(system_vm.vm, "Effect", -1);
    sq_pushinteger(system_vm.vm, 1);
    sq_newslot(system_vm.vm, -3, SQFalse);
    sq_newslot(system_vm.vm, -3, SQFalse);
  }
  for (auto _ : state) {
    ViewBase view;
    view.RunTransition(ImageView::NONE, 500, nullptr);
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(double(windows.presented), benchmark::Counter::kIsRate);
  destroy_window(main_window().handle);
  test::end_units();
  set_window_system(nullptr);
}

void register_kernels(const char* name, const TransitionKernels* k) {
  if (!k) return;
  benchmark::RegisterBenchmark((std::string("BM_Crossfade/") + name).c_str(), BM_Crossfade, *k)->Repetitions(5)->ComputeStatistics("min", fastest)->ReportAggregatesOnly();
  benchmark::RegisterBenchmark((std::string("BM_HardWipe/") + name).c_str(), BM_HardWipe, *k)->Repetitions(5)->ComputeStatistics("min", fastest)->ReportAggregatesOnly();
  benchmark::RegisterBenchmark((std::string("BM_SoftWipe/") + name).c_str(), BM_SoftWipe, *k)->Repetitions(5)->ComputeStatistics("min", fastest)->ReportAggregatesOnly();
}

}  // namespace

BENCHMARK(BM_Memcpy)->Repetitions(5)->ComputeStatistics("min", fastest)->ReportAggregatesOnly();
BENCHMARK(BM_FloorRead3Write1)->Repetitions(5)->ComputeStatistics("min", fastest)->ReportAggregatesOnly();
BENCHMARK(BM_WholeTransition)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  register_kernels("scalar", &scalar_transition_kernels());
  register_kernels("sse2", sse2_transition_kernels());
  register_kernels("avx2", avx2_transition_kernels());
  register_kernels("avx512", avx512_transition_kernels());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
