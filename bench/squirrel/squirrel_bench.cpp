// Runs the Squirrel benchmark programs in-process, one benchmark per program.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "squirrel/sqstdblob.h"
#include "squirrel/sqstdio.h"
#include "squirrel/sqstdmath.h"
#include "squirrel/sqstdstring.h"
#include "squirrel/sqstdsystem.h"
#include "squirrel/squirrel.h"

namespace {

std::string g_last;

void Capture(HSQUIRRELVM, const SQChar* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char buf[256];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g_last = buf;
}

std::string Load(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

void RunProgram(benchmark::State& state, const char* name) {
  std::string dir = std::string(TAVI_SHARED_DIR) + "/squirrel-tests/bench/";
  std::string src = Load(dir + name + ".nut");
  std::string expected = Load(dir + name + ".out");
  if (src.empty()) {
    state.SkipWithError("benchmark program not found");
    return;
  }
  for (auto _ : state) {
    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, Capture);
    sq_pushroottable(v);
    sqstd_register_bloblib(v);
    sqstd_register_iolib(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    sqstd_register_systemlib(v);
    sq_pop(v, 1);
    g_last.clear();
    if (SQ_FAILED(sq_compilebuffer(v, src.data(), (SQInteger)src.size(), name, SQFalse))) {
      state.SkipWithError("compile error");
      sq_close(v);
      return;
    }
    sq_pushroottable(v);
    bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse));
    sq_close(v);
    if (!ok || g_last != expected) {
      state.SkipWithError("wrong result");
      return;
    }
  }
}

}  // namespace

BENCHMARK_CAPTURE(RunProgram, fib, "bench_fib")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunProgram, int_loops, "bench_int_loops")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunProgram, methods, "bench_methods")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunProgram, sort, "bench_sort")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunProgram, strings, "bench_strings")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunProgram, tables, "bench_tables")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
