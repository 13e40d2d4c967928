// Loading, writing and adding read marks, at the largest load a file may hold
// (four runs of a million positions).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "foundation/little_endian.h"
#include "foundation/memory_stream.h"
#include "shell/shell_unit.h"
#include "shell/static_data.h"
#include "tests/support/units.h"

namespace {

std::string largest_marks() {
  std::string bytes;
  for (int32_t i = 0; i < 4; ++i) {
    uint8_t le[8];
    store_le32(le, uint32_t(i * 2000000));
    store_le32(le + 4, uint32_t(i * 2000000 + 999999));
    bytes += char(1) + std::string("s") + std::string(reinterpret_cast<char*>(le), 8);
  }
  return bytes + '\0';
}

void load(const std::string& bytes) {
  clear_read_marks();
  memory_in in(bytes.data(), int32_t(bytes.size()));
  read_read_marks(in);
}

void BM_LoadLargestMarks(benchmark::State& state) {
  const std::string bytes = largest_marks();
  for (auto _ : state) {
    load(bytes);
    benchmark::DoNotOptimize(read_marks().size());
  }
  clear_read_marks();
}
BENCHMARK(BM_LoadLargestMarks)->Unit(benchmark::kMicrosecond);

void BM_LoadAndWriteLargestMarks(benchmark::State& state) {
  const std::string bytes = largest_marks();
  for (auto _ : state) {
    load(bytes);
    buffer_io out;
    write_read_marks(out);
    benchmark::DoNotOptimize(out.bytes().size());
  }
  clear_read_marks();
}
BENCHMARK(BM_LoadAndWriteLargestMarks)->Unit(benchmark::kMicrosecond);

// A game reading a hundred thousand lines in order.
void BM_MarkLinesInOrder(benchmark::State& state) {
  for (auto _ : state) {
    clear_read_marks();
    for (int32_t p = 0; p < 100000; ++p) benchmark::DoNotOptimize(is_readed("s", p));
  }
  clear_read_marks();
}
BENCHMARK(BM_MarkLinesInOrder)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  {
    // The marks are the shell's unit's.
    test::Units shell({kShellUnit});
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
