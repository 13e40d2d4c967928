// The tests labelled e2e, one ctest entry at a time as CI runs them (serial),
// with the environment of tools/run-tests: the wall time and the CPU (user +
// system) of each entry and of everything it started (the test program, the
// game, Xvfb, xdotool, ImageMagick), and the load average when it started.
// TAVI_BENCH_BEFORE names a copy of another build of this same folder (made
// with cp -a, so its absolute paths are this build's): each entry runs with
// that copy mounted over this build (a private mount namespace, as root) and
// then on this build, side by side. The last benchmark gives the totals.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

const std::string kBuild = TAVI_BUILD_DIR;

struct Figures {
  double wall = 0, cpu = 0;
};
std::map<int64_t, Figures> totals;  // by build: 0 this one, 1 the other
std::vector<std::string> entries;

double load_average() {
  double load = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

double seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Runs a shell command; its exit status, with the wall and CPU seconds of
// the command and all it waited for.
int run(const std::string& command, Figures& figures) {
  const double start = now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
  figures.wall = now() - start;
  figures.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A dot in a name matches itself too; anchored, no other entry matches.
std::string ctest(const std::string& entry) {
  return "ctest --test-dir " + kBuild + " -R '^" + entry + "$' >/dev/null 2>&1";
}

void BM_Entry(benchmark::State& state) {
  const std::string& entry = entries[state.range(0)];
  const int64_t other = state.range(1);
  std::string command = ctest(entry);
  if (other)
    command = "unshare -m sh -c \"mount --bind " + std::string(std::getenv("TAVI_BENCH_BEFORE")) + " " + kBuild +
              " && " + command + "\"";
  Figures f;
  const double load = load_average();
  for (auto _ : state) {
    if (run(command, f) != 0) state.SkipWithError(("failed: " + entry).c_str());
    state.SetIterationTime(f.wall);
  }
  totals[other].wall += f.wall;
  totals[other].cpu += f.cpu;
  state.counters["wall_s"] = f.wall;
  state.counters["cpu_s"] = f.cpu;
  state.counters["load"] = load;
}

void BM_Total(benchmark::State& state) {
  const Figures& f = totals[state.range(0)];
  for (auto _ : state) state.SetIterationTime(f.wall);
  state.counters["wall_s"] = f.wall;
  state.counters["cpu_s"] = f.cpu;
  state.counters["load"] = load_average();
}

// The entries labelled e2e, from ctest's list.
std::vector<std::string> list_entries() {
  std::vector<std::string> names;
  const std::string text = test::output_of("ctest --test-dir " + kBuild + " -N -L e2e");
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    const size_t at = line.find("Test #");
    const size_t colon = line.find(": ", at);
    if (at != std::string::npos && colon != std::string::npos) names.push_back(line.substr(colon + 2));
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  setenv("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:strict_string_checks=1", 1);
  setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 1);
  setenv("LSAN_OPTIONS", "suppressions=" TAVI_SOURCE_DIR "/tools/lsan.supp", 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  entries = list_entries();
  const int64_t builds = std::getenv("TAVI_BENCH_BEFORE") ? 2 : 1;
  auto name = [](const std::string& what, int64_t other) { return what + (other ? "/before" : "/after"); };
  for (size_t i = 0; i < entries.size(); ++i)
    for (int64_t other = builds - 1; other >= 0; --other)
      benchmark::RegisterBenchmark(name("BM_Entry/" + entries[i], other).c_str(), BM_Entry)
          ->Args({static_cast<int64_t>(i), other})->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
  for (int64_t other = builds - 1; other >= 0; --other)
    benchmark::RegisterBenchmark(name("BM_Total", other).c_str(), BM_Total)
        ->Arg(other)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
