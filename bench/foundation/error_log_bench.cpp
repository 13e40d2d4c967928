// What one line of the error log costs: a line that is written (to ERROR.txt
// and to stderr, here /dev/null), and a repeat that is only counted.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "foundation/error.h"
#include "tests/support/temp_dir.h"

namespace {

// The log in a folder of its own, stderr to /dev/null; both put back after.
class LogPlace {
public:
  LogPlace() {
    char buf[4096];
    previous_ = getcwd(buf, sizeof buf) ? buf : "/";
    if (chdir(dir_.path().c_str()) != 0) std::abort();
    saved_stderr_ = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
  }
  ~LogPlace() {
    flush_error_log();
    dup2(saved_stderr_, 2);
    close(saved_stderr_);
    if (chdir(previous_.c_str()) != 0) std::abort();
  }

private:
  test::TempDir dir_;
  std::string previous_;
  int saved_stderr_ = -1;
};

void BM_WrittenLine(benchmark::State& state) {
  LogPlace place;
  int64_t n = 0;
  for (auto _ : state) log_message("画像ロードエラー： image/back/sky%lld", static_cast<long long>(n++));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WrittenLine)->Unit(benchmark::kMicrosecond);

void BM_CountedRepeat(benchmark::State& state) {
  LogPlace place;
  log_message("画像ロードエラー： image/back/nosky");
  for (auto _ : state) log_message("画像ロードエラー： image/back/nosky");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CountedRepeat)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
