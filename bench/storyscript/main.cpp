// The entry point of the story-script benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
