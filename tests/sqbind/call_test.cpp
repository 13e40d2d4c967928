// Calls into scripts and the settings table: failures are logged and give
// neutral values; the stack is left as it was.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/error.h"
#include "foundation/memory_stream.h"
#include "foundation/run_failure.h"
#include "sqbind/hooks.h"
#include "sqbind/squat.h"
#include "tests/support/log_lines.h"
#include "tests/support/vm_fixture.h"

namespace {

using sqbindtest::raise_engine_error;
using sqbindtest::VmTest;

// The failure report of a lookup: the label, then the library's text for a
// missing index (which may quote the key).
bool missing_index(const std::string& line, const std::string& label) {
  // rfind from position 0 matches only at the start, so the label must open the line; either
  // spelling of the library's missing-index text is accepted.
  return line.rfind(label + ": the index ", 0) == 0 &&
         (line.find("doesn't exist") != std::string::npos || line.find("does not exist") != std::string::npos);
}

// Keeps one serialised closure at a time; system_vm.Call reads it back from the buffer that
// Closure() hands out.
class CallTest : public VmTest {
protected:
  // The closure the code returns, serialised.
  void Store(const std::string& code) {
    // Run and WriteValue happen inside one section, so the closure the code returns is what gets
    // written.
    Squat::Section section(system_vm);
    Run(code);
    // Each Store replaces the previous buffer, so later calls use only the newest closure.
    closure_ = std::make_unique<buffer_io>();
    system_vm.WriteValue(*closure_);
  }
  buffer_io& Closure() {
    // Rewinds before every use, so the same stored closure can be called several times in a row,
    // as the tests below do.
    closure_->seek(0);
    return *closure_;
  }
  std::unique_ptr<buffer_io> closure_;
};

TEST_F(CallTest, ConfigReadsNumbersAsIntegers) {
  // Six kinds of value. get_config turns each into an integer instead of failing.
  Run("Config <- {F = 1.9, M = -2.9, B = true, S = \"12\", N = null, I = 5}");
  struct Case {
    const char* key;
    int32_t value;
  };
  // Floats truncate toward zero (1.9 gives 1, -2.9 gives -2); a bool, a string or null gives 0
  // without a log line.
  const Case cases[] = {{"F", 1}, {"M", -2}, {"B", 0}, {"S", 0}, {"N", 0}, {"I", 5}};
  // Taken once, so the check below covers the successful lookups and the failing ones alike.
  const SQInteger top = sq_gettop(vm());
  for (const Case& c : cases) EXPECT_EQ(get_config(c.key), c.value) << c.key;
  EXPECT_TRUE(log().empty()) << "values of other kinds are no failure";
  // Two identical failures. After flush_error_log the second is not repeated; it is folded into a
  // "repeated 1 times: " line after the first.
  EXPECT_EQ(get_config("Effect"), 0);
  EXPECT_EQ(get_config("Effect"), 0);
  EXPECT_EQ(sq_gettop(vm()), top);
  flush_error_log();
  ASSERT_EQ(log().size(), 2u) << "one line, then its count";
  EXPECT_TRUE(missing_index(log()[0], "Effect")) << log()[0];
  EXPECT_EQ(log()[1], "repeated 1 times: " + log()[0]);
}

TEST_F(CallTest, ConfigMissingLogsTheTableAndTheKey) {
  // Effect exists only as a root global and Config does not exist at all. So two lines are logged:
  // first the failed lookup of Config, then the one of Effect.
  Run("Effect <- 7;");  // a global of that name is no setting
  EXPECT_EQ(get_config("Effect"), 0);
  ASSERT_EQ(log().size(), 2u);
  EXPECT_TRUE(missing_index(log()[0], "Config")) << log()[0];
  EXPECT_TRUE(missing_index(log()[1], "Effect")) << log()[1];
}

TEST_F(CallTest, SetConfigWritesOnlyExistingKeysAndAlwaysSaves) {
  Run("Config <- {Screen = 0}\nsaved <- 0\nfunction SaveConfig() { saved++; }");
  // Screen exists and is written. Small is missing, so it is logged and not created. Worked:
  // Screen 2 gives 200, SaveConfig ran for both calls so saved 2 gives 20, and Small absent gives
  // 0, making 220.
  set_config("Screen", 2);
  set_config("Small", 1);
  EXPECT_EQ(RunInt("return Config.Screen * 100 + saved * 10 + (\"Small\" in Config ? 1 : 0);"), 220);
  EXPECT_EQ(log(), (std::vector<std::string>{"Squat::AsignInt: the index 'Small' does not exist"}));
}

TEST_F(CallTest, SetConfigSurvivesAMissingOrFailingSaveConfig) {
  Run("Config <- {Screen = 0}");
  const SQInteger top = sq_gettop(vm());
  // With no SaveConfig, its lookup failure is logged but the value is still written, as the final
  // get_config shows.
  set_config("Screen", 1);
  EXPECT_TRUE(missing_index(log().back(), "SaveConfig")) << log().back();
  // SaveConfig now raises an engine error. set_config keeps it inside: nothing throws, only the
  // raiser's own line is logged, and the stack top is restored.
  Native("SaveConfig", raise_engine_error);
  EXPECT_NO_THROW(set_config("Screen", 2));
  EXPECT_EQ(log().back(), "engine failure") << "only the raising function's own line";
  EXPECT_EQ(sq_gettop(vm()), top);
  EXPECT_EQ(get_config("Screen"), 2);
}

TEST_F(CallTest, HooksGiveStringsOrNothing) {
  Native("Engine", raise_engine_error);
  Run("function ImageHook(w) { return w + \" center\"; }\n"
      "function Number(w) { return 5; }\n"
      "function Broken(w) { return w.nothing; }\n"
      "function Throws(w) { Engine(); return \"never\"; }");
  const SQInteger top = sq_gettop(vm());
  // Only a string result passes through. An integer gives "" with no log line, a missing hook or a
  // script error gives "" with a log line, and an engine error gives back the input word.
  EXPECT_EQ(call_script_hook("ImageHook", "bg01"), "bg01 center");
  EXPECT_EQ(call_script_hook("Number", "x"), "");
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(call_script_hook("Missing", "x"), "");
  EXPECT_TRUE(missing_index(log().back(), "Missing")) << log().back();
  EXPECT_EQ(call_script_hook("Broken", "x"), "");
  EXPECT_EQ(log().back().rfind("Squat::Call: ", 0), 0u) << log().back();
  EXPECT_EQ(call_script_hook("Throws", "word"), "word") << "an engine error keeps the word";
  EXPECT_EQ(sq_gettop(vm()), top);
}

TEST_F(CallTest, StoredClosuresGetTheirWordsAsArrays) {
  // Worked: args {"abcd", "y"} and three items give 2*100 + 3*10 + 4 = 234; with no args the last
  // term is 0.
  Store("return function(args, items) { return args.len() * 100 + items.len() * 10 + (args.len() ? args[0].len() : 0); };");
  EXPECT_EQ(system_vm.Call(Closure(), {}, {}), 0);
  EXPECT_EQ(system_vm.Call(Closure(), {"abcd", "y"}, {"A", "B", "C"}), 234);
  Store("return function(args, items) { return 1.7; };");
  // A float result truncates (1.7 gives 1); a string result gives 0.
  EXPECT_EQ(system_vm.Call(Closure(), {}, {}), 1);
  Store("return function(args, items) { return \"7\"; };");
  EXPECT_EQ(system_vm.Call(Closure(), {}, {}), 0);
  // Called with args only, Call gives 1 instead of the closure's 9, yet the closure did run, as
  // seen shows.
  Store("return function(args) { seen <- args.len(); return 9; };");
  EXPECT_EQ(system_vm.Call(Closure(), {"x", "y", "z"}), 1) << "the result is not fetched";
  EXPECT_EQ(RunInt("return seen;"), 3);
  EXPECT_TRUE(log().empty());
}

TEST_F(CallTest, FailingStoredClosuresAreLoggedAndGiveZero) {
  // args[5] is out of range. The runtime hook logs "error on: test ..." first, then Squat::Call
  // logs its own line.
  Store("return function(args, items) { return args[5]; };");
  const SQInteger top = sq_gettop(vm());
  EXPECT_EQ(system_vm.Call(Closure(), {"a"}, {}), 0);
  ASSERT_EQ(log().size(), 2u);
  EXPECT_EQ(log()[0].rfind("error on: test ", 0), 0u) << log()[0];
  EXPECT_EQ(log()[1].rfind("Squat::Call: ", 0), 0u) << log()[1];
  Store("return function() { return 1; };");
  // The closure takes no parameters but Call passes two, so the call fails inside Squirrel and
  // gives 0.
  EXPECT_EQ(system_vm.Call(Closure(), {}, {}), 0) << "a closure of the wrong shape fails in Squirrel";
  Native("Engine", raise_engine_error);
  Store("return function(args) { Engine(); };");
  // Here, unlike set_config and the hooks, an engine error escapes as std::runtime_error; the
  // stack top is still restored.
  EXPECT_THROW(system_vm.Call(Closure(), {}), std::runtime_error) << "engine errors reach the story";
  EXPECT_EQ(sq_gettop(vm()), top);
}

}  // namespace

// Memory running out while Squirrel compiles a file is said on stderr with
// its place, once, by the log's own line, and the run does not end as a
// success.
TEST(Hooks, TheCompilerOutOfMemoryIsSaidOnStderrAndFailsTheRun) {
  // Clears earlier failures and log state here and at the end, so run_failed reflects only this
  // test and leaks into no other.
  forget_failures();
  flush_error_log();
  testing::internal::CaptureStderr();
  // An ordinary compile error is printed and logged but leaves the run unfailed.
  compile_error_hook(nullptr, "expected ';'", "start[1] a.nut", 3, 1);
  EXPECT_FALSE(run_failed());
  // SQ_OUT_OF_MEMORY is shown as "out of memory" with its place and line, and it marks the run
  // failed.
  compile_error_hook(nullptr, SQ_OUT_OF_MEMORY, "start[1] big.nut", 7, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tavi: compile error: start[1] a.nut(3) expected ';'\n"
                                                    "tavi: compile error: start[1] big.nut(7) out of memory\n");
  EXPECT_TRUE(run_failed());
  // Each error is logged exactly once, with the stderr text minus the "tavi: " prefix.
  EXPECT_EQ(test::logged_messages(), (std::vector<std::string>{"compile error: start[1] a.nut(3) expected ';'",
                                                               "compile error: start[1] big.nut(7) out of memory"}));
  forget_failures();
}
