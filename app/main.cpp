// The program: "tavi [GAME_FOLDER]". Picks the SDL2, FreeType and movie
// module back ends, takes the single-instance lock, runs the start-up table
// (beside SDL's own set-up), creates the game window and runs the game until
// its window closes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/modules.h"
#include "app/program.h"
#include "foundation/codepage.h"
#include "foundation/error.h"
#include "foundation/file_system.h"
#include "foundation/module.h"
#include "foundation/run_failure.h"
#include "foundation/timer.h"
#include "platform/font.h"
#include "platform/freetype/freetype_font.h"
#include "platform/instance_lock.h"
#include "platform/movie_module.h"
#include "platform/sdl2/sdl_sound_output.h"
#include "platform/sdl2/sdl_window_system.h"
#include "platform/sound.h"
#include "platform/standard_descriptors.h"
#include "platform/video.h"
#include "shell/closing.h"
#include "shell/game_folder.h"
#include "shell/game_window.h"

namespace {

const char kUsage[] =
    "usage: tavi [GAME_FOLDER]\n"
    "Runs the game in GAME_FOLDER: its *.dat archives, its loose resource folders\n"
    "and its movies. Without an argument the game folder is the folder of the\n"
    "program itself (as /proc/self/exe names it). ERROR.txt is written there.\n";

// TAVI_CLOCK_RATE=N (2 to 100) runs the game's clock N times as fast, for
// debugging and the sample game's tests; sound keeps the device's pace.
void take_clock_rate() {
  const char* value = std::getenv("TAVI_CLOCK_RATE");
  if (!value) return;
  char* end = nullptr;
  const long rate = std::strtol(value, &end, 10);
  if (*value && !*end && rate >= 2 && rate <= 100) set_tick_rate(static_cast<int32_t>(rate));
}

// TAVI_FAIL_UNIT=NAME makes the start-up unit of that name fail before its
// init, to see the program end on a unit that cannot start.
void fail_named_unit(const char* name, bool starting) {
  const char* failing_unit = std::getenv("TAVI_FAIL_UNIT");
  if (starting && failing_unit && std::strcmp(name, failing_unit) == 0)
    fatal_error("%s: init failed as TAVI_FAIL_UNIT asks", name);
}

ModuleTrace failing_unit_trace() {
  const char* failing_unit = std::getenv("TAVI_FAIL_UNIT");
  return failing_unit && *failing_unit ? fail_named_unit : nullptr;
}

// What ends the program before the game folder holds its log; status 2 is
// the usage's, for a command line that names no folder.
int fail(const char* what, const std::string& detail, int status = 1) {
  say_on_stderr(std::string(what) + ": " + detail);
  return status;
}

// The one fatal path: the failure was logged, and so said, where it arose;
// it is kept as the run's failure for the exit status and the last line.
int fail_run(const std::exception& e) {
  note_fatal_error(e);
  return 1;
}

// The start-up table needs no display, so it runs on a thread of its own
// while SDL connects to the display on this one. An init that throws passes
// its exception on at Join, as it did when the table ran here.
class TableStart {
public:
  TableStart()
      : thread_([this] {
          try {
            modules_.emplace(program_modules(), failing_unit_trace());
          } catch (...) {
            failed_ = std::current_exception();
          }
        }) {}
  ~TableStart() {
    if (thread_.joinable()) thread_.join();
  }
  TableStart(const TableStart&) = delete;
  TableStart& operator=(const TableStart&) = delete;

  void Join() {
    thread_.join();
    if (failed_) std::rethrow_exception(failed_);
  }
  // Tears the units down (before the back ends go).
  void End() { modules_.reset(); }

private:
  std::optional<ModuleScope> modules_;
  std::exception_ptr failed_;
  std::thread thread_;  // last: it starts once the members it fills exist
};

// The game on the back ends, which the table's units use; what throws here
// (a unit's init, the display's or the window's set-up) ends the run.
int run_on(SdlWindowSystem& windows) {
  TableStart table;
  std::string error;
  const bool display = windows.Init(error);
  table.Join();
  if (!display) {
    table.End();
    log_message("no display: %s", error.c_str());
    return fail_run(std::runtime_error("no display: " + error));
  }
  main_window().Create();
  return run_program();
}

int run() {
  skip_absent_session_bus();
  int status = 0;
  try {
    // Fontconfig reads its configuration and caches meanwhile; the first
    // font waits for it if it is not done. Joined on every way out.
    std::jthread fonts(start_fonts);
    SdlWindowSystem windows;
    SdlSoundOutput output;
    set_window_system(&windows);
    set_sound_output(&output);
    set_movie_opener(open_module_movie);
    set_font_engine(&freetype_font_engine());
    try {
      status = run_on(windows);
    } catch (const std::exception& e) {
      status = fail_run(e);
    }
    fonts.join();
  } catch (const std::exception& e) {
    // The back ends themselves could not be made (no thread, no memory).
    status = fail_run(e);
  }
  set_font_engine(nullptr);
  set_movie_opener(nullptr);
  set_sound_output(nullptr);
  set_window_system(nullptr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  claim_standard_descriptors();
  install_close_signals();
  // A close the game cannot act on still ends it, well after the grace its
  // code has; once main returns nothing can hold it.
  set_close_deadline(kCloseGraceMs / 1000 + 10);
  struct Disarm {
    ~Disarm() { disarm_close_deadline(); }
  } disarm;
  if (argc > 2 || (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")))) {
    std::fputs(kUsage, argc > 2 ? stderr : stdout);
    return argc > 2 ? 2 : 0;
  }
  take_clock_rate();
  if (argc == 2) {
    // Absolute before anything else: the program works from inside the
    // folder, where a relative name no longer leads to it.
    char* absolute = realpath(argv[1], nullptr);
    const std::string folder = absolute ? utf8_to_cp932(absolute) : std::string();
    std::free(absolute);
    if (folder.empty() || !is_directory(folder)) return fail("not a folder", argv[1], 2);
    set_game_folder(folder);
  }
  // The error log and the persistent data go to the game folder.
  const std::string here = system_path(game_folder());
  if (!change_directory(game_folder())) return fail("cannot enter the game folder", argv[argc - 1]);
  int status = 0;
  {
    // Held until the run is over and its back ends are down, whichever way
    // it ends; a process the close deadline ends loses it with its
    // descriptors.
    InstanceLock lock;
    std::string why;
    switch (lock.Acquire("TAVIRO_SYSTEM", here, why)) {
      case InstanceLock::Result::kAcquired:
        break;
      case InstanceLock::Result::kBusy:
        say_on_stderr("a copy of this game is already running");
        return 0;
      case InstanceLock::Result::kUnavailable:
        // Better a second copy than no game at all.
        log_message("single-instance lock: %s", utf8_to_cp932(why).c_str());
        break;
    }
    status = run();
  }
  // A game that closed on an error ends with it where a terminal sees it,
  // after the log's last count.
  flush_error_log();
  if (const std::string report = closing_report(); !report.empty())
    say_on_stderr(cp932_to_utf8(report) + "; see " + here + "ERROR.txt");
  return status;
}
