// Runs the Squirrel benchmark programs in-process, one benchmark per program;
// and, as VsReference/<program>, times our `sq` against the reference
// interpreter's timing build, both run as programs and interleaved, best of 7.
// Set SQ_BENCH_BEFORE to another build's `sq` to time it in the same rounds.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <vector>

#include "squirrel/sqstdblob.h"
#include "squirrel/sqstdio.h"
#include "squirrel/sqstdmath.h"
#include "squirrel/sqstdstring.h"
#include "squirrel/sqstdsystem.h"
#include "squirrel/squirrel.h"

namespace {

// Capture overwrites this on every print, so it holds only the last printed text. That text is
// compared with the whole expected .out file.
std::string g_last;

// Formats into a fixed 256-byte buffer, so printed text longer than 255 characters is cut off.
void Capture(HSQUIRRELVM, const SQChar* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char buf[256];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g_last = buf;
}

// Reads the whole file in 4096-byte chunks. A missing file gives an empty string, which RunProgram
// reports as a program not found.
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
  // A fresh VM each iteration, so the time includes opening the VM, registering the libraries and
  // compiling as well as running.
  for (auto _ : state) {
    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, Capture);
    sq_pushroottable(v);
    sqstd_register_bloblib(v);
    sqstd_register_iolib(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    sqstd_register_systemlib(v);
    // Drops the root table that was pushed only so the libraries could be registered into it.
    sq_pop(v, 1);
    g_last.clear();
    if (SQ_FAILED(sq_compilebuffer(v, src.data(), (SQInteger)src.size(), name, SQFalse))) {
      state.SkipWithError("compile error");
      sq_close(v);
      return;
    }
    sq_pushroottable(v);
    bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse));
    // The VM is closed before the result is checked, so teardown is inside the timed part on every
    // path.
    sq_close(v);
    if (!ok || g_last != expected) {
      state.SkipWithError("wrong result");
      return;
    }
  }
}

// The allocation path alone: small tables, arrays, strings and closures made
// and dropped, and one array grown large, on one VM; every block passes the
// VM's memory count on its way.
void Allocations(benchmark::State& state) {
  static const char kChurn[] =
      "local n = 0;\n"
      "for (local i = 0; i < 200000; i++) {\n"
      "  local t = {a = i, b = \"k\" + i};\n"
      "  local a = [i, t, i + 1];\n"
      "  local f = function() : (a) { return a; };\n"
      "  n += f().len();\n"
      "}\n"
      "local big = [];\n"
      "for (local i = 0; i < 1000000; i++) big.append(i);\n"
      "print(n + big.len());\n";
  // Compiled once outside the loop, so only execution and allocation are timed. The closure stays
  // at the top of the stack.
  HSQUIRRELVM v = sq_open(1024);
  sq_setprintfunc(v, Capture);
  if (SQ_FAILED(sq_compilebuffer(v, kChurn, sizeof kChurn - 1, "churn", SQFalse))) {
    state.SkipWithError("compile error");
    sq_close(v);
    return;
  }
  for (auto _ : state) {
    // Calls a copy of the closure and pops it afterwards, leaving the original for the next
    // iteration.
    sq_push(v, -1);
    sq_pushroottable(v);
    g_last.clear();
    // 200000 loop passes each add f().len() = 3, giving 600000; adding big.len() = 1000000 prints
    // 1600000.
    if (SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse)) || g_last != "1600000") state.SkipWithError("wrong result");
    sq_pop(v, 1);
  }
  sq_close(v);
}

// Runs program on file with its output into out_path; the CPU seconds
// (user + system) of the child, or -1 when it did not exit with status 0.
double TimedRun(const std::string& program, const std::string& file, const std::string& out_path) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Redirects the child's stdout to out_path, truncated on each run, so the file holds only the
  // latest run's output.
  posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(file.c_str()), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  rusage ru{};
  // wait4 fills in the child's own resource use, so the parent's CPU time is not counted.
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  auto secs = [](const timeval& t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; };
  return secs(ru.ru_utime) + secs(ru.ru_stime);
}

// Best-of-7 ratios of the programs timed so far, for the geometric mean.
std::map<std::string, double> g_ratio, g_ratio_before;

void VsReference(benchmark::State& state, const char* name) {
  const std::string dir = std::string(TAVI_SHARED_DIR) + "/squirrel-tests/bench/";
  const std::string file = dir + name + ".nut";
  const std::string reference = std::string(TAVI_SHARED_DIR) + "/tools/squirrel-reference/sq221-timing.x86_64";
  const char* before = std::getenv("SQ_BENCH_BEFORE");
  const std::string out = "/tmp/squirrel_bench." + std::to_string(getpid()) + ".out";
  const std::string expected = Load(dir + name + ".out");
  // 1e9 stands for "no time yet". best_before keeps it when every earlier-build run fails, and the
  // check further down then leaves out its counters.
  double best_ref = 1e9, best_ours = 1e9, best_before = 1e9;
  for (auto _ : state) {
    // The reference and ours alternate within each round, so both see similar machine load. The
    // minimum over the 7 rounds is kept for each.
    for (int round = 0; round < 7; round++) {
      double r = TimedRun(reference, file, out);
      double o = TimedRun(TAVI_SQ, file, out);
      // The reference's timing build has 64-bit integers: only ours is checked.
      if (r < 0 || o < 0 || Load(out) != expected) {
        state.SkipWithError("a run failed or printed a wrong result");
        std::remove(out.c_str());
        return;
      }
      best_ref = std::min(best_ref, r);
      best_ours = std::min(best_ours, o);
      if (before) {
        // A failed run of the earlier build is only left out of its best time, and its output is
        // not checked.
        double b = TimedRun(before, file, out);
        if (b >= 0) best_before = std::min(best_before, b);
      }
    }
  }
  std::remove(out.c_str());
  state.counters["ref_ms"] = best_ref * 1e3;
  state.counters["ours_ms"] = best_ours * 1e3;
  // A ratio below 1 means ours used less CPU than the reference. It is stored for the geometric
  // mean.
  state.counters["ratio"] = g_ratio[name] = best_ours / best_ref;
  if (before && best_before < 1e9) {
    state.counters["before_ms"] = best_before * 1e3;
    state.counters["ratio_before"] = g_ratio_before[name] = best_before / best_ref;
  }
}

// The exponent of the mean logarithm: ratios 0.5 and 2 have logs −0.693 and 0.693, whose mean is
// 0, giving 1. An empty map gives 0.
double GeoMean(const std::map<std::string, double>& m) {
  double s = 0;
  for (auto& [k, r] : m) s += std::log(r);
  return m.empty() ? 0 : std::exp(s / (double)m.size());
}

// Measures nothing itself: it only reports the ratios gathered by the VsReference runs registered
// before it. Programs skipped or filtered out are left out of the mean.
void VsReferenceGeoMean(benchmark::State& state) {
  for (auto _ : state) {
  }
  state.counters["programs"] = (double)g_ratio.size();
  state.counters["ratio"] = GeoMean(g_ratio);
  if (!g_ratio_before.empty()) state.counters["ratio_before"] = GeoMean(g_ratio_before);
}

}  // namespace

BENCHMARK_CAPTURE(RunProgram, fib, "bench_fib")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunProgram, int_loops, "bench_int_loops")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunProgram, methods, "bench_methods")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunProgram, sort, "bench_sort")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunProgram, strings, "bench_strings")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunProgram, tables, "bench_tables")->Unit(benchmark::kMillisecond);
BENCHMARK(Allocations)->Unit(benchmark::kMillisecond);

// Builds the program name by stringizing the argument after "bench_". Iterations(1) is used
// because one iteration already runs 7 timed rounds.
#define SQ_VS_REFERENCE(n) \
  BENCHMARK_CAPTURE(VsReference, n, "bench_" #n)->Iterations(1)->Unit(benchmark::kMillisecond)
SQ_VS_REFERENCE(fib);
SQ_VS_REFERENCE(int_loops);
SQ_VS_REFERENCE(methods);
SQ_VS_REFERENCE(sort);
SQ_VS_REFERENCE(strings);
SQ_VS_REFERENCE(tables);
BENCHMARK(VsReferenceGeoMean)->Name("VsReference/geomean")->Iterations(1);

BENCHMARK_MAIN();
