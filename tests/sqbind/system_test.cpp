// The "system" story command: Squirrel code compiled with the story script and
// run each time the command executes, its integer result kept by the script.
#include <gtest/gtest.h>

#include <stdexcept>

#include "pack/pack_storage.h"
#include "sqbind/system_command.h"
#include "tests/support/pack_writer.h"
#include "tests/support/vm_fixture.h"
#include "tests/support/fake_host.h"

namespace {

using sqbindtest::raise_engine_error;
using sqbindtest::VmTest;
using storytest::FakeHost;

// The shell as the command sees it: a restore flag and the running instances.
class FakeShell : public SystemHost {
public:
  explicit FakeShell(FakeHost& host) : host_(host) {}
  bool InRestore() override { return restoring; }
  // Compares each live instance's address, seen as a ScriptCommand::Instance, with the one asked
  // about. The returned pointer owns a copy of that smart_ptr, so the instance stays alive while
  // the caller keeps it. An instance no longer in host_.instances, such as one a Jump dropped,
  // gives nullptr.
  std::shared_ptr<void> Hold(const ScriptCommand::Instance* instance) override {
    for (const auto& inst : host_.instances)
      if (static_cast<const ScriptCommand::Instance*>(inst.get()) == instance)
        return std::make_shared<smart_ptr<Script::Inst>>(inst);
    return nullptr;
  }
  bool Running(const ScriptCommand::Instance* instance) override { return Hold(instance) != nullptr; }
  bool restoring = false;

private:
  FakeHost& host_;
};

// reset_game and load_other receive only the VM, so these let them reach the current test's host
// and shell; SetUp points them at the fixture's members.
FakeHost* current_host = nullptr;
FakeShell* current_shell = nullptr;

// A reset: every instance is dropped and "title" runs; the restore test holds.
SQInteger reset_game(HSQUIRRELVM) {
  // The jump comes first and the flag is raised after it, so the command finds its instance gone
  // and a restore under way; the flag stays set until the test clears it.
  current_host->Jump("title");
  current_shell->restoring = true;
  return 0;
}

// A story "load" reached from the block: the instance ends without a restore.
SQInteger load_other(HSQUIRRELVM) {
  current_host->Jump("title");
  return 0;
}

class SystemTest : public VmTest {
protected:
  void SetUp() override {
    VmTest::SetUp();
    storytest::reset_test_commands();
    // The function-level static means register_command runs only in the first test's SetUp; later
    // fixtures reuse that registration.
    static bool registered = false;
    if (!registered) register_command("system", &system_command);
    registered = true;
    // The command's last result, seen by the statement after it.
    storytest::hook().execute = [this](ScriptCommand::Instance& inst, ScriptCommand::Param&) {
      results.push_back(inst.GetResult());
    };
    current_host = &host;
    current_shell = &shell;
    set_system_host(&shell);
    init_resource_store();
  }
  void TearDown() override {
    set_system_host(nullptr);
    exit_resource_store();
    VmTest::TearDown();
  }

  // Runs "start" to its end.
  void RunStart(const std::string& source) {
    host.sources["start"] = source;
    host.Call("start");
    // Steps until no instance is left, at most 1000 times, so a script that never ends fails its
    // expectations instead of hanging the test.
    for (int i = 0; i < 1000 && !host.instances.empty(); ++i) host.Step();
  }

  FakeHost host;
  FakeShell shell{host};
  std::vector<int32_t> results;
};

TEST_F(SystemTest, InlineBlocksGiveTheirIntegerResult) {
  struct Case {
    const char* code;
    int32_t result;
  };
  // Floats are cut toward zero (2.7 gives 2, -2.7 gives -2); a bool, a string or no return at all
  // gives 0.
  const Case cases[] = {{"return 3;", 3},     {"return 2.7;", 2},   {"return -2.7;", -2},
                        {"return true;", 0}, {"return \"5\";", 0}, {"local x = 1;", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    results.clear();
    // The .hook before .system shows 0 and the one after shows the block's result, hence the pair
    // {0, result}.
    RunStart(std::string(".hook\n.system\n") + c.code + "\n.end\n.hook\n");
    EXPECT_EQ(results, (std::vector<int32_t>{0, c.result}));
  }
  EXPECT_TRUE(log().empty());
}

TEST_F(SystemTest, TheInlineFormOpensACaseBlock) {
  // The block sets a = 1 and returns 2, so only .case 2's record runs and the bare .case is not
  // reached.
  RunStart(".system\nlocal a = 1;\nreturn a + 1;\n.case 1\n.rec one\n.case 2\n.rec two\n.case\n.rec other\n.end\n");
  ASSERT_EQ(storytest::records().size(), 1u);
  EXPECT_EQ(storytest::records()[0].words(), (std::vector<std::string>{"two"}));
}

TEST_F(SystemTest, AFileComesFromThePackBeforeTheLooseFolder) {
  test::place_resources("system", {{false, "menu.txt", "return 2;"}, {true, "menu.txt", "return 1;"}});
  // The word after the file name is not used, and with no .end this .system takes no inline block.
  RunStart(".system menu ignored\n.hook\n");
  EXPECT_EQ(results, (std::vector<int32_t>{1}));
  EXPECT_TRUE(log().empty());
}

TEST_F(SystemTest, AMissingFileRunsAsEmptyCodeWithAWarning) {
  RunStart(".hook\n.system nofile\n.hook\n");
  EXPECT_EQ(results, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(log(), (std::vector<std::string>{"start[2] nofile: file not found"}));
}

TEST_F(SystemTest, CompileErrorsNameTheStatementsLine) {
  std::string source;
  for (int i = 1; i < 12; ++i) source += ";\n";
  test::place_resources("system", {{false, "menu.txt", "local = ;"}});
  RunStart(source + ".system\nlocal x = ;\n.end\n.system menu\n.hook\n");
  const auto lines = log();
  ASSERT_EQ(lines.size(), 6u) << testing::PrintToString(lines);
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
  // The in-check creates ::counter only once, so the first block returns 1 and the second 10; the
  // next run, a new start script on the same VM, still finds it and returns 2.
  RunStart(".system\nif (!(\"counter\" in getroottable())) ::counter <- 0;\nreturn ++::counter;\n.end\n.hook\n" +
           again);
  RunStart(".system\nreturn ++::counter;\n.end\n.hook\n");
  EXPECT_EQ(results, (std::vector<int32_t>{1, 10, 2}));
}

TEST_F(SystemTest, ABlockThatEndsItsOwnInstanceStoresNothing) {
  Native("ResetGame", reset_game);
  Native("LoadOther", load_other);
  host.sources["title"] = ".hook\n";
  // ResetGame drops start's instance and runs title, whose only statement is a .hook. Its 0 is the
  // sole entry, so the 5 is never stored and start's own .hook never runs.
  RunStart(".system\nResetGame();\nreturn 5;\n.end\n.hook\n");
  EXPECT_EQ(results, (std::vector<int32_t>{0})) << "only title's statement ran";
  results.clear();
  shell.restoring = false;
  RunStart(".system\nLoadOther();\nreturn 6;\n.end\n.hook\n");
  EXPECT_EQ(results, (std::vector<int32_t>{0}));
  results.clear();
  shell.restoring = true;  // a restore under way on a live instance: nothing stored either
  RunStart(".hook\n.system\nreturn 7;\n.end\n.hook\n");
  EXPECT_EQ(results, (std::vector<int32_t>{0, 0}));
}

TEST_F(SystemTest, RuntimeErrorsGiveZeroAndEngineErrorsPassThrough) {
  RunStart(".system\nreturn nothing.here;\n.end\n.hook\n");
  EXPECT_EQ(results, (std::vector<int32_t>{0}));
  const auto lines = log();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("error on: start[1] ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Squat::Call: ", 0), 0u) << lines[1];
  Native("Engine", raise_engine_error);
  host.sources["start"] = ".system\nEngine();\n.end\n";
  host.Call("start");
  const SQInteger top = sq_gettop(vm());
  // The engine error leaves Step as std::runtime_error, and the stack top matches the one before
  // the run, so unwinding left nothing pushed.
  EXPECT_THROW(while (host.Step()) {}, std::runtime_error);
  EXPECT_EQ(sq_gettop(vm()), top);
}

}  // namespace
