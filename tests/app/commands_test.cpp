// The story commands "movie", "reset" and "quit" and the program's run on
// the test back end, over the real sound and stage units: the movie's waits
// and ends, reset, quit, errors in a slice, and shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "audio/audio_module.h"
#include "audio/sound_channels.h"
#include "audio/sound_port.h"
#include "foundation/error.h"
#include "foundation/file_system.h"
#include "foundation/module.h"
#include "foundation/run_failure.h"
#include "foundation/timer.h"
#include "graphics/image.h"
#include "platform/video.h"
#include "shell/game_script.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "shell/save_folder.h"
#include "shell/shell_commands.h"
#include "shell/shell_unit.h"
#include "stage/stage_module.h"
#include "scriptapi/system_api.h"
#include "sqbind/squat.h"
#include "storyscript/command.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/units.h"
#include "tests/support/command_context.h"
#include "view/view_module.h"

namespace {

// What the fakes saw: music ports released (the sound stopped), and whether
// the stage was cleared.
int sound_stops = 0;
int movies_opened = 0;
std::string movie_path;
// The movie plays until the clock passes this.
uint32_t movie_end = 0;
std::atomic<uint32_t> now{0};
// A message the player sends once the movie has started (0: none), and its
// key for a key message.
uint32_t input_on_open = 0;
uintptr_t key_on_open = 0;

// Every look at the clock moves it on 50 ms, so a second passes quickly.
uint32_t fast_clock() { return now += 50; }

class EndlessMovie : public Movie {
public:
  bool HasVideo() const override { return false; }
  bool IsPlaying() override { return now < movie_end; }
  const Image* DueFrame() override { return nullptr; }
  int32_t NextFrameIn() override { return 10; }
  void Stop() override { movie_end = 0; }
};

std::unique_ptr<Movie> open_fake(const std::string& path, int32_t, int32_t) {
  ++movies_opened;
  movie_path = path;
  if (input_on_open) post_message(Message{main_window().handle, input_on_open, key_on_open, 0});
  return std::make_unique<EndlessMovie>();
}

// A port on the music channel that counts its release.
class CountedPort : public SoundPort::Port {
public:
  using Port::Port;
  ~CountedPort() override { ++sound_stops; }
};

// A slice that runs out of memory.
class OutOfMemoryCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg&) override {
    Param param;
    context.Emit(param);
  }
  void Execute(Instance&, Param&) override { throw std::bad_alloc(); }
};
OutOfMemoryCommand out_of_memory_command;

class CommandsTest : public test::ShellTest {
protected:
  std::vector<Module> Units() const override {
    std::vector<Module> units = ShellTest::Units();
    for (const Module& unit : {kSoundUnit, kSoundCommandsUnit, kStageUnit, kViewUnit}) units.push_back(unit);
    return units;
  }
  void SetUp() override {
    ShellTest::SetUp();
    register_command("oom", &out_of_memory_command);
    sound_stops = movies_opened = 0;
    movie_path.clear();
    now = 0;
    movie_end = 0;
    input_on_open = 0;
    key_on_open = 0;
    set_tick_source(fast_clock);
    set_movie_opener(open_fake);
    SoundState& music = sound_states()[kMusic];
    music.port = smart_ptr<SoundPort::Port>(new CountedPort(music));
    the_stage().Slot(0).name = "bg";
    CreateWindow();
    // Shutdown writes the persistent data; none may be left from before.
    std::remove(save_path("static.sav").c_str());
  }
  void TearDown() override {
    set_movie_opener(nullptr);
    set_tick_source(nullptr);
    unregister_command(&out_of_memory_command);
    ShellTest::TearDown();
  }
  // Runs a script to its end inside the call, as "ScriptEval" does.
  void Run(const std::string& source) {
    WriteScript("t", ".var G0 n\n" + source);
    script_eval("t");
  }
  int32_t N() { return game_script().GetVariable(0); }
  static bool StageCleared() { return the_stage().Slot(0).name.empty(); }
};

TEST_F(CommandsTest, MovieWithoutWordsOnlyStopsTheSound) {
  OpenConfig("Movie = 1");
  Run(".movie\n?n = 1\n");
  EXPECT_EQ(sound_stops, 1);
  EXPECT_EQ(movies_opened, 0);
  EXPECT_EQ(N(), 1);
  EXPECT_LT(now.load(), 1000u);  // no second's wait
}

TEST_F(CommandsTest, MoviesSwitchedOffPlayNothing) {
  OpenConfig("Movie = 0");
  Run(".movie clip.mp4\n?n = 1\n");
  EXPECT_EQ(sound_stops, 1);
  EXPECT_EQ(movies_opened, 0);
  EXPECT_EQ(N(), 1);
}

TEST_F(CommandsTest, AClickReturnSpaceOrCtrlEndAMovieOnlyWithSkipEscapeAlways) {
  OpenConfig("Movie = 1");
  struct Case {
    const char* what;
    uint32_t message;
    uintptr_t key;
    bool skip, ends;
  } cases[] = {
      {"left button, skip", WM_LBUTTONDOWN, 0, true, true},
      {"Return, skip", WM_KEYDOWN, VK_RETURN, true, true},
      {"Space, skip", WM_KEYDOWN, VK_SPACE, true, true},
      {"left button", WM_LBUTTONDOWN, 0, false, false},
      {"Space", WM_KEYDOWN, VK_SPACE, false, false},
      {"right button", WM_RBUTTONDOWN, 0, false, true},
      {"Escape", WM_KEYDOWN, VK_ESCAPE, false, true},
      // Last: no key-up follows, and a held Ctrl keeps the keys above from counting.
      {"Ctrl, skip", WM_KEYDOWN, VK_CONTROL, true, true},
      {"Ctrl", WM_KEYDOWN, VK_CONTROL, false, false},
  };
  constexpr uint32_t kLong = 600000;  // ten minutes, more than any input takes to end it
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    now = 0;
    movie_end = c.ends ? kLong : 5000;
    input_on_open = c.message;
    key_on_open = c.key;
    ++n;
    Run(std::string(".movie movies\\clip.mp4") + (c.skip ? " SKIP" : "") + "\n?n = " + std::to_string(n) + "\n");
    EXPECT_EQ(N(), n);
    if (c.ends) {
      EXPECT_LT(now.load(), kLong) << "the input did not end the movie";
    } else {
      EXPECT_GE(now.load(), 5000u) << "the movie did not run to its end";
    }
  }
  // The command joins an engine path; the player gets the system's.
  EXPECT_EQ(movies_opened, n);
  EXPECT_EQ(movie_path, "game/movies/clip.mp4");
}

TEST_F(CommandsTest, ClosingTheWindowEndsAMovie) {
  OpenConfig("Movie = 1");
  movie_end = 1u << 30;
  input_on_open = WM_CLOSE;
  Run(".movie clip.mp4\n?n = 1\n");
  EXPECT_TRUE(quit_seen());
  EXPECT_EQ(N(), 0);  // the statement after it never ran
}

TEST_F(CommandsTest, ResetSilencesClearsAndGoesOn) {
  Run(".var L0 loc\n.var LF0 flag\n?loc = 5\n?$flag = 1\n?n = 4\n.reset\n?n = n + loc + $flag + 1\n");
  EXPECT_EQ(sound_stops, 1);
  EXPECT_TRUE(StageCleared());
  EXPECT_EQ(game_script().GetVariable(2000), 0);
  EXPECT_EQ(game_script().GetVariable(3000), 0);
  EXPECT_EQ(N(), 5);
  EXPECT_FALSE(in_restore());
}

TEST_F(CommandsTest, QuitRunsNoLaterStatement) {
  WriteScript("start", ".var G0 n\n?n = 1\n.quit\n?n = 2\n");
  EXPECT_EQ(run_program(), 0);
  EXPECT_EQ(N(), 1);
  EXPECT_TRUE(quit_seen());
  EXPECT_TRUE(file_exists(save_path("static.sav")));
}

TEST_F(CommandsTest, AnErrorInASliceClosesTheGameAsAFailureAndStillSaves) {
  WriteScript("start", ".var G0 n\n?n = 1\n.call missing\n?n = 2\n");
  EXPECT_EQ(run_program(), 1);
  EXPECT_TRUE(fatal_error_report().starts_with("run error: start[3]: ロードエラー「missing」: no "))
      << fatal_error_report();
  EXPECT_EQ(N(), 1);
  EXPECT_EQ(main_window().handle, 0u);
  EXPECT_TRUE(file_exists(save_path("static.sav")));
  EXPECT_EQ(sound_stops, 1);
}

// Memory the engine could not get is said and ends the game as a failure;
// the persistent data is still written.
TEST_F(CommandsTest, RunningOutOfMemoryInASliceIsLoggedAndFailsTheGame) {
  WriteScript("start", ".var G0 n\n?n = 1\n.oom\n?n = 2\n");
  EXPECT_EQ(run_program(), 1);
  EXPECT_EQ(N(), 1);
  EXPECT_TRUE(Logged("out of memory"));
  EXPECT_TRUE(file_exists(save_path("static.sav")));
}

// Running out of memory belongs to the run of the shell's unit it happened in.
TEST_F(CommandsTest, ASecondRunOfTheShellEndsWellAfterTheFirstRanOutOfMemory) {
  WriteScript("start", ".oom\n");
  EXPECT_EQ(run_program(), 1);
  RestartUnits();
  CreateWindow();
  WriteScript("start", ".quit\n");
  EXPECT_EQ(run_program(), 0);
}

// A game with nothing to run closes as a failure instead of showing a black
// window for ever.
TEST_F(CommandsTest, WithoutAStartScriptTheGameClosesAsAFailure) {
  EXPECT_EQ(run_program(), 1);
  EXPECT_TRUE(file_exists(save_path("static.sav")));
  EXPECT_TRUE(Logged("ロードエラー「start」"));
  EXPECT_TRUE(fatal_error_report().starts_with("ロードエラー「start」: no ")) << fatal_error_report();
}

TEST_F(CommandsTest, ResetGameAndQuitGameSetTheInterruptFlag) {
  WriteScript("title", ".var G0 n\n?n = 1\n");
  reset_game();
  EXPECT_TRUE(in_restore());
  EXPECT_EQ(game_script().instances.size(), 1u);
  end_restore();
  EXPECT_TRUE(quit_game());
  EXPECT_TRUE(in_restore());
}

// Every registered command gets back at execution every field its
// statements write: a field that compile writes and execute never reads
// fails here, whichever command it belongs to. Statements give each field a
// value other than 0 or "" somewhere (those do not travel).
TEST_F(CommandsTest, EveryCommandReadsEveryFieldItWrites) {
  // The script API's unit, for "com" and "system", on the fixture's VM.
  test::Units api({kScriptApiUnit});
  HSQUIRRELVM vm = system_vm.vm;
  // Two Squirrel commands, one with item lines, and an image hook that keeps the words.
  const std::string com =
      "com[\"say\"] = function(args) {}\n"
      "com[\"ask\"] = function(args, items) { return 1; }\n"
      "function ImageHook(word) { return word; }\n";
  const SQInteger top = sq_gettop(vm);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(vm, com.c_str(), SQInteger(com.size()), "com", SQTrue)));
  sq_pushroottable(vm);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
  sq_settop(vm, top);

  using Words = ScriptCommand::Arg;
  const std::map<std::string, std::vector<Words>> statements = {
      {"img", {{}, {"mika:smile", "/left", ">2-1]1_1$2", "right2", "accel", "slow2", "to", "left"},
               {"keep", "other", "front", "back", "clear", "fast3", "@>", "decel", "+3[2^1"}}},
      {"imgx", {{}, {"3", "1", "2"}}},
      {"filter", {{"夕"}, {"none"}}},
      {"bgm", {{"music", "loop", "70", "pan", "-20", "fade", "2"}, {"fade", "1"}}},
      {"se", {{"click", "once"}, {"pan", "30"}}},
      {"env", {{"fade"}}},
      {"voice", {{"hello", "40"}}},
      {"sound", {{"40"}}},
      {".", {{}}},
      {"fade", {{"1.5"}}},
      {"wipe", {{"mask", "2", "fade"}}},
      {"page", {{}}},
      {"wait", {{"0.5"}}},
      {"shake", {{"big", "long", "honly"}, {"small", "vonly", "once"}}},
      {"flash", {{"2", "赤"}}},
      {"movie", {{"clip", "skip"}}},
      {"reset", {{}}},
      {"call", {{"a#b"}}},
      {"load", {{"c"}}},
      {"system", {{}}},
      {"say", {{"one", "two"}}},
      {"ask", {{"three"}}},
      // Declarations and the test's own command: nothing to execute.
      {"def", {}},
      {"var", {}},
      {"quit", {}},
      {"oom", {}},
  };
  std::set<const ScriptCommand*> covered;
  for (int i = 0; i <= 9; ++i) covered.insert(find_command("img" + std::to_string(i)));
  test::IdleInstance instance;
  for (const auto& [name, cases] : statements) {
    ScriptCommand* command = find_command(name);
    ASSERT_NE(command, nullptr) << name;
    covered.insert(command);
    for (const Words& words : cases) {
      for (const test::Entries& entries : test::compile_words(*command, words)) {
        ScriptCommand::Param param;
        param.entries = entries;
        command->Execute(instance, param);
        end_restore();
        for (const auto& [hash, value] : param.entries)
          EXPECT_TRUE(value.read) << name << " " << ::testing::PrintToString(words) << ": the field of hash "
                                  << hash << " is written and never read";
      }
    }
  }
  for (const auto& [hash, command] : command_table())
    EXPECT_TRUE(covered.count(command)) << "a command of hash " << hash << " has no statement here";
}

}  // namespace
