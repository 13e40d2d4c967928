// One copy of the assembled sample game in a temporary folder, started as a
// player starts it under the given X server: this build's program, or the
// one TAVI_BENCH_BEFORE names; files of the copy replaced, and its boot.nut
// patched, as given. The game's scripts report points in time through their
// trace file (TAVI_DEMO_TRACE).
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/e2e/first_frame.h"
#include "foundation/timer.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace bench {

// The program under test: this build's (before == 0), or TAVI_BENCH_BEFORE's.
inline std::string program_of(int64_t before) {
  if (!before) return std::string(TAVI_DEMO_GAME) + "/tavi";
  const char* other = std::getenv("TAVI_BENCH_BEFORE");
  return other ? other : "";
}

class Game {
public:
  Game(const test::Xvfb& server, int64_t before, const std::vector<std::string>& extra,
       const std::map<std::string, std::string>& files = {},
       const std::vector<std::pair<std::string, std::string>>& patches = {},
       const std::function<void(const std::string&)>& change = nullptr) {
    namespace fs = std::filesystem;
    fs::copy(TAVI_DEMO_GAME, dir_.file("game"), fs::copy_options::recursive);
    if (before) {
      fs::copy_file(program_of(before), dir_.file("game/tavi"), fs::copy_options::overwrite_existing);
      // Its own movie module, where it has one: the program opens the one beside it.
      const fs::path module = fs::path(program_of(before)).parent_path() / "tavi-movie.so";
      if (fs::exists(module)) fs::copy_file(module, dir_.file("game/tavi-movie.so"), fs::copy_options::overwrite_existing);
    }
    for (const auto& [name, text] : files) test::write_file(dir_.file("game/" + name), text);
    if (!patches.empty()) {
      std::string boot = test::read_file(dir_.file("game/system/boot.nut"));
      for (const auto& [from, to] : patches)
        if (size_t at = boot.find(from); at != std::string::npos) boot.replace(at, from.size(), to);
      test::write_file(dir_.file("game/system/boot.nut"), boot);
    }
    if (change) change(dir_.file("game"));
    fs::create_directories(dir_.file("run"));
    std::vector<std::string> env{"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                 "XDG_RUNTIME_DIR=" + dir_.file("run"), "HOME=" + dir_.path(),
                                 "TAVI_DEMO_TRACE=" + dir_.file("trace.txt")};
    env.insert(env.end(), extra.begin(), extra.end());
    started_.Reset();
    launched_ = FirstFrame::Now();
    pid_ = test::spawn(dir_.file("game/tavi"), {}, env, "/dev/null", "/dev/null");
  }
  ~Game() {
    if (pid_ < 0) return;  // already waited for
    kill(pid_, SIGTERM);
    // A program too busy to notice is killed after five seconds.
    for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(50000);
    test::end_child(pid_);
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Seconds from launch until the trace holds a line starting with prefix;
  // the line itself in line. Negative after the limit.
  double WaitFor(const std::string& prefix, std::string& line, double limit = 120) {
    for (;;) {
      const double t = started_.Get() / 1000.0;
      std::ifstream in(dir_.file("trace.txt"));
      for (std::string l; std::getline(in, l);)
        if (l.rfind(prefix, 0) == 0) {
          line = l;
          return t;
        }
      if (t > limit) return -1;
      usleep(1000);
    }
  }
  // How many trace lines start with prefix, now.
  int Count(const std::string& prefix) const {
    std::ifstream in(dir_.file("trace.txt"));
    int n = 0;
    for (std::string l; std::getline(in, l);) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  // The exit status once the program has ended (within ms), else -1.
  int WaitExit(uint32_t ms) {
    const int status = test::wait_exit(pid_, ms);
    if (status >= 0) pid_ = -1;
    return status;
  }
  // The game's error log, as written so far.
  std::string Log() const { return test::read_file(dir_.file("game/ERROR.txt")); }
  double Seconds() const { return started_.Get() / 1000.0; }
  // Resident memory in KiB, now and at its peak; 0 once the program ended.
  long Rss() const { return Status("VmRSS:"); }
  long PeakRss() const { return Status("VmHWM:"); }
  pid_t pid() const { return pid_; }
  // When it was started, on the clock of FirstFrame.
  double launched() const { return launched_; }

private:
  long Status(const std::string& field) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string l; std::getline(in, l);)
      if (l.rfind(field, 0) == 0) return std::atol(l.c_str() + field.size());
    return 0;
  }

  test::TempDir dir_;
  pid_t pid_ = -1;
  Timer started_;
  double launched_ = 0;
};

}  // namespace bench
