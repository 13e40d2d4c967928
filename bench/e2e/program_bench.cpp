// The program as a player starts it, this build beside another one in the
// same run: start-up (shared objects mapped, "tavi --help", launch to the
// first presented frame, to the first script and to the title's first
// complete frame), the CPU a game uses while it waits for a click (with and
// without music), and the CPU per frame of the busiest scene flat out and
// paced at 60 frames a second, with the X server's share, how soon input is
// seen under load, the time a close during the opening movie takes, and
// with a save dialog open: the CPU while it waits and the time a close takes. Both programs play the same copy of this build's
// sample game; TAVI_BENCH_BEFORE names the other build's program (for
// example a Release build of an older commit), else only this build runs.
// Needs Xvfb.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/e2e/bench_game.h"
#include "bench/e2e/sent_input.h"
#include "tests/support/busy_loops.h"
#include "tests/support/close_request.h"
#include "tests/support/process.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb.h"

namespace {

const long kTicks = sysconf(_SC_CLK_TCK);

// User and system CPU seconds of a running process.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) {
      stime = std::atol(field.c_str());
      break;
    }
  }
  return static_cast<double>(utime + stime) / kTicks;
}

// CPU seconds the running threads of a process have had, to the
// nanosecond; the tick counts above are too coarse for a process that
// sleeps between short wake-ups.
double thread_seconds(pid_t pid) {
  namespace fs = std::filesystem;
  double total = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns / 1e9;
  }
  return total;
}

// The shared objects a process has mapped, each file once.
int shared_objects(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> files;
  for (std::string line; std::getline(in, line);) {
    const size_t slash = line.find('/');
    if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) files.insert(line.substr(slash));
  }
  return static_cast<int>(files.size());
}

// True when the process has a file whose name contains `name` mapped.
bool mapped(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(in, line);)
    if (line.find(name) != std::string::npos) return true;
  return false;
}

using bench::Game;
using bench::program_of;

void BM_Help(benchmark::State& state) {
  const std::string program = program_of(state.range(0));
  double cpu = 0;
  for (auto _ : state) {
    const pid_t pid = test::spawn(program, {"--help"}, {}, "/dev/null", "/dev/null");
    rusage usage{};
    wait4(pid, nullptr, 0, &usage);
    cpu += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}

// Launch to the first frame the window shows (as the X server sees it), to
// the first script line (the window is up and the start-up table has run),
// to the start of the title's one-second fade-in (its picture
// assigned) and to the title's first complete frame, the movie skipped, with
// the shared objects mapped at the title.
void BM_StartUp(benchmark::State& state) {
  test::Xvfb server("1280x720x24");
  double frame = 0, first = 0, fade = 0, title = 0;
  int objects = 0;
  for (auto _ : state) {
    bench::FirstFrame watch(server.display());
    Game game(server, state.range(0), {"TAVI_DEMO_MOVIE=0"});
    std::string line;
    const double shows = watch.SecondsAfter(game.launched());
    if (shows < 0) return state.SkipWithError("the window never showed a frame");
    frame += shows;
    first += game.WaitFor("boot", line);
    fade += game.WaitFor("assign bg_title", line);
    const double shown = game.WaitFor("shot title", line);
    if (shown < 0) return state.SkipWithError("the title never showed");
    title += shown;
    objects = shared_objects(game.pid());
    state.SetIterationTime(shown);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_frame_s"] = frame / n;
  state.counters["first_script_s"] = first / n;
  state.counters["title_fade_start_s"] = fade / n;
  state.counters["title_frame_s"] = title / n;
  state.counters["shared_objects"] = objects;
}

// A message waiting for its click, music playing or not: the CPU over ten
// seconds in percent of one core, from the tick counts and (exact) from the
// threads' run time.
void BM_IdleAtAClick(benchmark::State& state) {
  test::Xvfb server("1280x720x24");
  const bool music = state.range(1);
  const std::string message = "\x81\x79\x83\x7E\x83\x4A\x81\x7A\n\"Click.\"\n\n";  // 【ミカ】
  double percent = 0, exact = 0;
  for (auto _ : state) {
    Game game(server, state.range(0), {},
              {{"script/start.txt", ".system boot.nut\n.load wait\n"},
               {"script/wait.txt", std::string(music ? ".bgm bgm_day\n" : "") + ".img0 bg_room\n.fade 1\n" + message}});
    std::string line;
    if (game.WaitFor("shot message", line) < 0) return state.SkipWithError("the message never showed");
    sleep(2);  // the text has been revealed
    const double before = cpu_seconds(game.pid()), exact_before = thread_seconds(game.pid());
    sleep(10);
    percent = (cpu_seconds(game.pid()) - before) * 10;
    exact = (thread_seconds(game.pid()) - exact_before) * 10;
    state.SetIterationTime(10);
  }
  state.counters["cpu_percent"] = percent;
  state.counters["cpu_percent_exact"] = exact;
}

// The busiest scene (a soft wipe while the message window reveals text) for
// five seconds, flat out or paced to 60 frames a second: CPU per frame of the
// program and of the X server.
void BM_BusiestScene(benchmark::State& state) {
  test::Xvfb server("1280x720x24");
  const bool paced = state.range(1);
  std::vector<std::pair<std::string, std::string>> patches{
      // Stays a while after the scene so that its CPU can be read.
      {"Trace(\"bench frames=\" + frames + \" ms=\" + t.Get());",
       "Trace(\"bench frames=\" + frames + \" ms=\" + t.Get()); wait(5000);"}};
  if (paced)
    patches.push_back({"if (!wait(0)) return;", "local due = frames * 50 / 3 - t.Get(); if (!wait(due > 0 ? due : 0)) return;"});
  double program = 0, xserver = 0, fps = 0;
  for (auto _ : state) {
    Game game(server, state.range(0), {"TAVI_DEMO_MOVIE=0", "TAVI_DEMO_BENCH=1"}, {}, patches);
    std::string line;
    if (game.WaitFor("bench start", line) < 0) return state.SkipWithError("the scene never started");
    const double cpu0 = cpu_seconds(game.pid()), x0 = cpu_seconds(server.pid());
    if (game.WaitFor("bench frames=", line, 300) < 0) return state.SkipWithError("the scene never ended");
    const double cpu1 = cpu_seconds(game.pid()), x1 = cpu_seconds(server.pid());
    int frames = 0, ms = 1;
    std::sscanf(line.c_str(), "bench frames=%d ms=%d", &frames, &ms);
    fps = frames * 1000.0 / ms;
    program = (cpu1 - cpu0) * 1000 / frames;
    xserver = (x1 - x0) * 1000 / frames;
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["fps"] = fps;
  state.counters["cpu_ms_per_frame"] = program;
  state.counters["xserver_ms_per_frame"] = xserver;
}

// From a close request during the opening movie (SIGTERM, or the window's
// close button) to the program's exit, the close asked for at points spread
// over the first two seconds of the movie.
void BM_CloseDuringMovie(benchmark::State& state) {
  test::Xvfb server("1280x720x24");
  const bool button = state.range(1);
  double total = 0, worst = 0;
  int clean = 0, n = 0;
  for (auto _ : state) {
    Game game(server, state.range(0), {});
    std::string line;
    if (game.WaitFor("boot", line) < 0) return state.SkipWithError("the game never booted");
    while (!mapped(game.pid(), "tavi-movie.so") && game.Seconds() < 60) usleep(2000);
    const std::string window = test::output_of("DISPLAY=" + server.display() + " timeout 20 xdotool search --onlyvisible --pid " +
                                               std::to_string(game.pid()) + " | head -1");
    usleep(static_cast<useconds_t>(500000 + (n++ * 370000) % 1500000));
    if (!mapped(game.pid(), "tavi-movie.so") || !game.Log().empty())
      return state.SkipWithError("no movie played");
    Timer closing;
    if (button) test::ask_window_to_close(server.display(), window);
    else kill(game.pid(), SIGTERM);
    const int status = game.WaitExit(10000);
    const double ms = closing.Get();
    if (status < 0) return state.SkipWithError("the program did not end within 10 s");
    clean += status == 0;
    total += ms;
    worst = std::max(worst, ms);
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["close_ms_mean"] = total / static_cast<double>(state.iterations());
  state.counters["close_ms_max"] = worst;
  state.counters["clean_exits"] = clean;
}

// Under three busy loops, the milliseconds from an input's arrival at the
// X server until the game has seen it: a Ctrl released while the game
// presents frames (it reads Ctrl as the skip key), and a click in a click
// wait; with the machine's load average at the end.
void BM_InputUnderLoad(benchmark::State& state) {
  test::Xvfb server("1280x720x24");
  constexpr int kRounds = 20;
  std::vector<double> keys, clicks;
  double load_average = 0;
  for (auto _ : state) {
    Game game(server, state.range(0), {},
              {{"script/start.txt",
                ".system boot.nut\n.system\nlocal held = false;\nTrace(\"frames\");\n"
                "while (wait(16)) {\n  SCR.Update();\n  local h = InSkip();\n"
                "  if (h != held) { held = h; Trace(\"ctrl \" + (h ? 1 : 0)); }\n"
                "  if (event() == ID_OK) break;\n}\nTrace(\"click wait\");\n"
                "while (wait(-1)) if (event() == ID_OK) Trace(\"click seen\");\n.end\n"}});
    std::string line;
    if (game.WaitFor("frames", line) < 0) return state.SkipWithError("the game never started");
    const std::string window = test::output_of("DISPLAY=" + server.display() + " timeout 20 xdotool search --onlyvisible --pid " +
                                               std::to_string(game.pid()) + " | head -1");
    test::output_of("DISPLAY=" + server.display() + " xdotool windowfocus --sync " + window);
    bench::SentInput input(server.display(), window);
    // Milliseconds until the trace holds n lines starting with prefix; -1 after 10 s.
    auto seen = [&](const std::string& prefix, int n) {
      Timer sent;
      while (game.Count(prefix) < n)
        if (sent.Get() > 10000) return -1.0;
        else usleep(500);
      return static_cast<double>(sent.Get());
    };
    test::BusyLoops load(3);
    for (int i = 1; i <= kRounds; ++i) {
      input.Ctrl(true);
      if (seen("ctrl 1", i) < 0) return state.SkipWithError("Ctrl was never seen");
      usleep(100000);
      input.Ctrl(false);
      keys.push_back(seen("ctrl 0", i));
    }
    input.Button(true);
    input.Button(false);
    if (seen("click wait", 1) < 0) return state.SkipWithError("the click wait never came");
    for (int i = 1; i <= kRounds; ++i) {
      usleep(100000);
      input.Button(true);
      clicks.push_back(seen("click seen", i));
      input.Button(false);
    }
    std::ifstream("/proc/loadavg") >> load_average;
    state.SetIterationTime(1);
  }
  auto report = [&](const char* name, const std::vector<double>& ms) {
    double total = 0, worst = 0;
    int late = 0;
    for (double m : ms) {
      if (m < 0) m = 10000;
      total += m;
      worst = std::max(worst, m);
      late += m > 100;
    }
    state.counters[std::string(name) + "_ms_mean"] = total / static_cast<double>(ms.size());
    state.counters[std::string(name) + "_ms_max"] = worst;
    state.counters[std::string(name) + "_over_100ms"] = late;
  };
  report("key_release", keys);
  report("click", clicks);
  state.counters["load_average"] = load_average;
}

// A save dialog whose helper shows no window the game can find (a stand-in
// zenity that only sleeps): the game's CPU over ten seconds while it waits
// on the dialog, in percent of one core, from the tick counts and from the
// threads' run time.
void BM_IdleUnderDialog(benchmark::State& state) {
  test::Xvfb server("1280x720x24");
  test::TempDir bin;
  test::write_file(bin.file("zenity"), "#!/bin/sh\nexec sleep 600\n");
  chmod(bin.file("zenity").c_str(), 0755);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (bin.path() + ":" + path).c_str(), 1);
  double percent = 0, exact = 0;
  for (auto _ : state) {
    Game game(server, state.range(0), {"TAVI_DEMO_MOVIE=0"},
              {{"script/start.txt",
                ".system boot.nut\n.system\nTrace(\"dialog\");\n::chosen <- SaveDialog(\"export\", \"a.sav\");\n.end\n"}});
    std::string line;
    if (game.WaitFor("dialog", line) < 0) return state.SkipWithError("the dialog never opened");
    sleep(2);  // the window has settled
    const double before = cpu_seconds(game.pid()), exact_before = thread_seconds(game.pid());
    sleep(10);
    percent = (cpu_seconds(game.pid()) - before) * 10;
    exact = (thread_seconds(game.pid()) - exact_before) * 10;
    state.SetIterationTime(10);
  }
  setenv("PATH", path.c_str(), 1);
  state.counters["cpu_percent"] = percent;
  state.counters["cpu_percent_exact"] = exact;
}

// Under openbox, with the real zenity's save dialog open over the game: from
// a close request (SIGTERM) to the program's exit.
void BM_CloseWithDialog(benchmark::State& state) {
  if (test::output_of("command -v zenity").empty()) return state.SkipWithError("no zenity");
  test::Xvfb server("1920x1080x24");
  const std::string display = "DISPLAY=" + server.display();
  const pid_t manager = test::spawn("/usr/bin/openbox", {"--sm-disable"}, {display}, "/dev/null", "/dev/null");
  for (Timer t; test::output_of(display + " xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") == std::string::npos;)
    if (t.Get() > 30000) return state.SkipWithError("openbox did not start");
    else usleep(50000);
  double total = 0, worst = 0;
  for (auto _ : state) {
    Game game(server, state.range(0), {"TAVI_DEMO_MOVIE=0"},
              {{"script/start.txt", ".system boot.nut\n.system\n::chosen <- SaveDialog(\"export\", \"a.sav\");\n.end\n"}});
    if (test::output_of(display + " timeout 60 xdotool search --sync --onlyvisible --name '^export$' | head -1").empty())
      return state.SkipWithError("no dialog");
    sleep(1);  // the dialog has settled
    Timer closing;
    kill(game.pid(), SIGTERM);
    if (game.WaitExit(10000) < 0) return state.SkipWithError("the program did not end within 10 s");
    const double ms = closing.Get();
    total += ms;
    worst = std::max(worst, ms);
    state.SetIterationTime(ms / 1000.0);
  }
  kill(manager, SIGTERM);
  waitpid(manager, nullptr, 0);
  state.counters["close_ms_mean"] = total / static_cast<double>(state.iterations());
  state.counters["close_ms_max"] = worst;
}

// Launch to the first presented frame and to the title under each window
// manager, on a 1920x1080 screen that holds the window under all of them:
// a server with its manager each, the runs interleaved (one under each
// manager in turn, round after round), so that a busier moment of the
// machine falls on all alike. Each manager's mean beside no manager's, as
// a ratio.
void BM_StartUpUnderManagers(benchmark::State& state) {
  struct Manager {
    const char* name;
    std::string program;
    std::vector<std::string> args;
  };
  test::TempDir home;
  test::write_file(home.file("twmrc"), "RandomPlacement\nUsePPosition \"on\"\n");
  test::write_file(home.file("i3.conf"), "font pango:DejaVu Sans Mono 8\n");
  const std::vector<Manager> managers = {{"none", "", {}},
                                         {"twm", "/usr/bin/twm", {"-f", home.file("twmrc")}},
                                         {"openbox", "/usr/bin/openbox", {"--sm-disable"}},
                                         {"fluxbox", "/usr/bin/fluxbox", {}},
                                         {"i3", "/usr/bin/i3", {"-c", home.file("i3.conf")}},
                                         {"matchbox", "/usr/bin/matchbox-window-manager", {}}};
  std::vector<std::unique_ptr<test::Xvfb>> servers;
  std::vector<pid_t> running;
  for (const Manager& m : managers) {
    servers.push_back(std::make_unique<test::Xvfb>("1920x1080x24"));
    if (!servers.back()->running()) return state.SkipWithError("Xvfb did not start");
    if (m.program.empty()) continue;
    const pid_t pid = test::spawn(m.program, m.args, {"DISPLAY=" + servers.back()->display(), "HOME=" + home.path()},
                                  "/dev/null", "/dev/null");
    running.push_back(pid);
    test::XWindows x(servers.back()->display());
    for (Timer t; !x.ManagerRunning() || (m.name != std::string("twm") && !x.ManagerNamed()); usleep(20000))
      if (t.Get() > 30000) return state.SkipWithError((std::string(m.name) + " did not start").c_str());
  }
  std::vector<double> frame(managers.size()), title(managers.size());
  for (auto _ : state) {
    double round = 0;
    for (size_t i = 0; i < managers.size(); ++i) {
      bench::FirstFrame watch(servers[i]->display());
      Game game(*servers[i], state.range(0), {"TAVI_DEMO_MOVIE=0"});
      std::string line;
      const double shows = watch.SecondsAfter(game.launched());
      const double shown = game.WaitFor("shot title", line);
      if (shows < 0 || shown < 0) return state.SkipWithError((std::string(managers[i].name) + ": no title").c_str());
      frame[i] += shows;
      title[i] += shown;
      round += shown;
    }
    state.SetIterationTime(round);
  }
  const double n = static_cast<double>(state.iterations());
  for (size_t i = 0; i < managers.size(); ++i) {
    const std::string name = managers[i].name;
    state.counters["first_frame_" + name + "_s"] = frame[i] / n;
    state.counters["title_" + name + "_s"] = title[i] / n;
    if (i) state.counters["first_frame_" + name + "_vs_none"] = frame[i] / frame[0];
  }
  for (pid_t pid : running) {
    kill(pid, SIGTERM);
    test::end_child(pid);
  }
}

// Each measure for both programs, one after the other (the first argument:
// 0 this build, 1 the other one).
void register_all(int64_t programs) {
  auto name = [](const char* what, int64_t before, const char* variant = "") {
    return std::string(what) + (before ? "/before" : "/after") + variant;
  };
  for (int64_t b = 0; b < programs; ++b)
    benchmark::RegisterBenchmark(name("BM_Help", b).c_str(), BM_Help)
        ->Arg(b)->Iterations(10)->Unit(benchmark::kMillisecond);
  for (int64_t b = 0; b < programs; ++b)
    benchmark::RegisterBenchmark(name("BM_StartUp", b).c_str(), BM_StartUp)
        ->Arg(b)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
  for (int64_t b = 0; b < programs; ++b)
    benchmark::RegisterBenchmark(name("BM_StartUpUnderManagers", b).c_str(), BM_StartUpUnderManagers)
        ->Arg(b)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
  for (int music = 0; music < 2; ++music)
    for (int64_t b = 0; b < programs; ++b)
      benchmark::RegisterBenchmark(name("BM_IdleAtAClick", b, music ? "/music" : "/quiet").c_str(), BM_IdleAtAClick)
          ->Args({b, music})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  for (int paced = 0; paced < 2; ++paced)
    for (int64_t b = 0; b < programs; ++b)
      benchmark::RegisterBenchmark(name("BM_BusiestScene", b, paced ? "/60fps" : "/flat_out").c_str(), BM_BusiestScene)
          ->Args({b, paced})->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
  for (int64_t b = 0; b < programs; ++b)
    benchmark::RegisterBenchmark(name("BM_InputUnderLoad", b).c_str(), BM_InputUnderLoad)
        ->Arg(b)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  for (int button = 0; button < 2; ++button)
    for (int64_t b = 0; b < programs; ++b)
      benchmark::RegisterBenchmark(name("BM_CloseDuringMovie", b, button ? "/close_button" : "/sigterm").c_str(),
                                   BM_CloseDuringMovie)
          ->Args({b, button})->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
  for (int64_t b = 0; b < programs; ++b)
    benchmark::RegisterBenchmark(name("BM_IdleUnderDialog", b).c_str(), BM_IdleUnderDialog)
        ->Arg(b)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  for (int64_t b = 0; b < programs; ++b)
    benchmark::RegisterBenchmark(name("BM_CloseWithDialog", b).c_str(), BM_CloseWithDialog)
        ->Arg(b)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  register_all(std::getenv("TAVI_BENCH_BEFORE") ? 2 : 1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
