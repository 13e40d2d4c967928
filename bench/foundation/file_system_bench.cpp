// What a name lookup costs in a folder of 10,000 files: a name missing under
// its exact spelling is looked up ignoring case (and under its CP932 bytes),
// as every .call into a big script folder does on a miss.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/file_system.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kFiles = 10000;

// The folder, made once for every benchmark of the run.
const test::TempDir& big_folder() {
  static const test::TempDir* dir = [] {
    auto* made = new test::TempDir;
    for (int i = 0; i < kFiles; ++i) test::write_file(made->file("scene" + std::to_string(i) + ".txt"), "; scene\n");
    return made;
  }();
  return *dir;
}

// A name that is in no case: the whole folder is asked each time.
void BM_MissingName(benchmark::State& state) {
  const std::string name = big_folder().path() + "/nothing.txt";
  for (auto _ : state) benchmark::DoNotOptimize(file_exists(name));
}
BENCHMARK(BM_MissingName)->Unit(benchmark::kMicrosecond);

// A name in other case than on disk, as a Windows game writes it.
void BM_NameInOtherCase(benchmark::State& state) {
  const std::string name = big_folder().path() + "/SCENE4321.TXT";
  for (auto _ : state) benchmark::DoNotOptimize(file_exists(name));
}
BENCHMARK(BM_NameInOtherCase)->Unit(benchmark::kMicrosecond);

// A name that is there as given: no listing at all.
void BM_ExactName(benchmark::State& state) {
  const std::string name = big_folder().path() + "/scene4321.txt";
  for (auto _ : state) benchmark::DoNotOptimize(file_exists(name));
}
BENCHMARK(BM_ExactName)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
