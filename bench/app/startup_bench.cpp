// The program's start-up table run and torn down whole, without a display:
// what every unit's init and exit cost together.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>

#include "app/modules.h"
#include "tests/support/temp_dir.h"

namespace {

void BM_StartUpTable(benchmark::State& st) {
  // A working folder of its own: the error log goes there.
  test::TempDir dir;
  if (chdir(dir.path().c_str()) != 0) std::abort();
  for (auto _ : st) {
    ModuleScope scope(program_modules());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StartUpTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
