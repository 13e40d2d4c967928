// The "system" story command: Squirrel code compiled with the story script and
// run each time the command executes, its integer result kept by the script.
#include <stdexcept>

#include "foundation/error.h"
#include "shell/game_script.h"
#include "shell/interaction.h"
#include "tests/scriptapi/api_fixture.h"
#include "tests/support/pack_writer.h"

namespace {

// A reset: every instance is dropped, "title" runs and a restore is under way.
SQInteger reset_game(HSQUIRRELVM) {
  game_script().Jump("title");
  begin_restore();
  return 0;
}

// A story "load" reached from the block: the instance ends without a restore.
SQInteger load_other(HSQUIRRELVM) {
  game_script().Jump("title");
  return 0;
}

SQInteger raise_engine_error(HSQUIRRELVM) { fatal_error("engine failure"); }

// The command as the script API registers it, over the shell's script host.
class SystemTest : public apitest::ApiTest {
protected:
  void SetUp() override {
    ApiTest::SetUp();
    storytest::reset_test_commands();
    // The command's last result, seen by the statement after it.
    storytest::hook().execute = [this](ScriptCommand::Instance& inst, ScriptCommand::Param&) {
      results.push_back(inst.GetResult());
    };
  }

  // Registers a native in the root table.
  void Native(const char* name, SQFUNCTION fn) {
    Squat::Section section(system_vm);
    sq_pushroottable(vm());
    system_vm.Func(-1, name, fn, nullptr, 0);
  }

  std::vector<int32_t> results;
};

TEST_F(SystemTest, InlineBlocksGiveTheirIntegerResult) {
  struct Case {
    const char* code;
    int32_t result;
  };
  const Case cases[] = {{"return 3;", 3},     {"return 2.7;", 2},   {"return -2.7;", -2},
                        {"return true;", 0}, {"return \"5\";", 0}, {"local x = 1;", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    results.clear();
    RunStory(std::string(".hook\n.system\n") + c.code + "\n.end\n.hook\n");
    EXPECT_EQ(results, (std::vector<int32_t>{0, c.result}));
  }
  EXPECT_TRUE(log().empty());
}

TEST_F(SystemTest, TheInlineFormOpensACaseBlock) {
  RunStory(".system\nlocal a = 1;\nreturn a + 1;\n.case 1\n.rec one\n.case 2\n.rec two\n.case\n.rec other\n.end\n");
  ASSERT_EQ(storytest::records().size(), 1u);
  EXPECT_EQ(storytest::records()[0].words(), (std::vector<std::string>{"two"}));
}

TEST_F(SystemTest, AFileComesFromThePackBeforeTheLooseFolder) {
  test::place_resources("system", {{false, "menu.txt", "return 2;"}, {true, "menu.txt", "return 1;"}});
  RunStory(".system menu ignored\n.hook\n");
  EXPECT_EQ(results, (std::vector<int32_t>{1}));
  EXPECT_TRUE(log().empty());
}

TEST_F(SystemTest, AMissingFileRunsAsEmptyCodeWithAWarning) {
  RunStory(".hook\n.system nofile\n.hook\n");
  EXPECT_EQ(results, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(log(), (std::vector<std::string>{"start[2] nofile: file not found"}));
}

TEST_F(SystemTest, CompileErrorsNameTheStatementsLine) {
  std::string source;
  for (int i = 1; i < 12; ++i) source += ";\n";
  test::place_resources("system", {{false, "menu.txt", "local = ;"}});
  RunStory(source + ".system\nlocal x = ;\n.end\n.system menu\n.hook\n");
  flush_error_log();
  const auto lines = log();
  ASSERT_EQ(lines.size(), 6u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[5], "repeated 1 times: " + lines[4]);
  EXPECT_EQ(lines[0].rfind("compile error: start[12](1) ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Squat::Compile: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("compile error: start[15] menu(1) ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("Squat::Compile: ", 0), 0u) << lines[3];
  // Running what failed to compile calls nothing and gives 0.
  EXPECT_EQ(lines[4].rfind("Squat::Call: ", 0), 0u) << lines[4];
  EXPECT_EQ(results, (std::vector<int32_t>{0}));
}

TEST_F(SystemTest, StateInTheRootTablePersistsBetweenRuns) {
  const std::string again = ".system\nreturn ::counter * 10;\n.end\n.hook\n";
  RunStory(".system\nif (!(\"counter\" in getroottable())) ::counter <- 0;\nreturn ++::counter;\n.end\n.hook\n" +
           again);
  RunStory(".system\nreturn ++::counter;\n.end\n.hook\n");
  EXPECT_EQ(results, (std::vector<int32_t>{1, 10, 2}));
}

TEST_F(SystemTest, ABlockThatEndsItsOwnInstanceStoresNothing) {
  Native("ResetGame", reset_game);
  Native("LoadOther", load_other);
  WriteScript("title", ".hook\n");
  RunStory(".system\nResetGame();\nreturn 5;\n.end\n.hook\n");
  EXPECT_EQ(results, (std::vector<int32_t>{0})) << "only title's statement ran";
  results.clear();
  end_restore();
  RunStory(".system\nLoadOther();\nreturn 6;\n.end\n.hook\n");
  EXPECT_EQ(results, (std::vector<int32_t>{0}));
  results.clear();
  begin_restore();  // a restore under way on a live instance: nothing stored either
  RunStory(".hook\n.system\nreturn 7;\n.end\n.hook\n");
  EXPECT_EQ(results, (std::vector<int32_t>{0, 0}));
}

TEST_F(SystemTest, RuntimeErrorsGiveZeroAndEngineErrorsPassThrough) {
  RunStory(".system\nreturn nothing.here;\n.end\n.hook\n");
  EXPECT_EQ(results, (std::vector<int32_t>{0}));
  const auto lines = log();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("error on: start[1] ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Squat::Call: ", 0), 0u) << lines[1];
  Native("Engine", raise_engine_error);
  WriteScript("start", ".system\nEngine();\n.end\n");
  GameScriptI& script = game_script();
  script.Call("start");
  const SQInteger top = sq_gettop(vm());
  EXPECT_THROW(while (script.Step()) {}, std::runtime_error);
  EXPECT_EQ(sq_gettop(vm()), top);
}

}  // namespace
