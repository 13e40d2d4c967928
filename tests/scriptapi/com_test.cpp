// Story commands defined through "com": text blocks, statements with words,
// the switch form with item lines, results, redefinition, and errors inside
// the closure that must not stop the story.
#include <algorithm>
#include <stdexcept>

#include "foundation/error.h"
#include "scriptapi/system_api.h"
#include "shell/game_script.h"
#include "shell/interaction.h"
#include "tests/scriptapi/api_fixture.h"

namespace {

using apitest::ApiTest;

// ComTest's SetUp gives each test a "title" script, three native helpers in the root table, and
// two commands that record into ::marks, so every test reads its outcome back through Marks.
class ComTest : public ApiTest {
protected:
  void SetUp() override {
    ApiTest::SetUp();
    // The title script runs ".mark title", so a jump to "title" shows up as "title," in Marks.
    WriteScript("title", ".mark title\n");
    Squat::Section section(system_vm);
    sq_pushroottable(vm());
    system_vm.Func(-1, "TestReset", test_reset, ".", SQ_MATCHTYPEMASKSTRING);
    system_vm.Func(-1, "TestRestore", test_restore, ".", SQ_MATCHTYPEMASKSTRING);
    system_vm.Func(-1, "TestRaise", test_raise, ".", SQ_MATCHTYPEMASKSTRING);
    // Every call of "mark" and "note" leaves its words in ::marks.
    Run("::marks <- []; com.mark = function(a) { foreach (w in a) { ::marks.append(w); } };\n"
        "com.note = function(a) { ::marks.append(ScriptName() + \":\" + ScriptPage() + \":\" + a.len()); };");
  }
  // Joins ::marks with a comma after each entry: an empty list gives "", and ["x", "y"] gives
  // "x,y,".
  std::string Marks() { return RunString("local s = \"\"; foreach (m in ::marks) { s += m + \",\"; }\nreturn s;"); }
  // A reset from inside a closure: the running instances are gone.
  static SQInteger test_reset(HSQUIRRELVM) {
    // Jumping to "title" replaces the running story, and begin_restore starts a restore, so the
    // closure that called this must not have its return value stored as a switch result.
    game_script().Jump("title");
    begin_restore();
    return 0;
  }
  static SQInteger test_restore(HSQUIRRELVM) {
    begin_restore();
    return 0;
  }
  // fatal_error is expected to reach the error log as "missing resource" while the story goes on
  // with its next statement.
  static SQInteger test_raise(HSQUIRRELVM) { fatal_error("missing resource"); }
};

TEST_F(ComTest, ATextBlockIsOneCallWithItsPieces) {
  // The "" key handles text blocks: "one", "two" and "three" form one block with three pieces on
  // page 0, the blank line ends it, and "four" is page 1 with one piece.
  Run("com[\"\"] = function(a) { ::marks.append(ScriptName() + \":\" + ScriptPage() + \":\" + a.len()); };");
  RunStory("one\ntwo\nthree\n\nfour\n");
  EXPECT_EQ(Marks(), "start:0:3,start:1:1,");
  EXPECT_TRUE(log().empty());
}

// What the last command ran from belongs to one run of the unit.
TEST_F(ComTest, ASecondRunOfTheUnitForgetsTheLastScriptNameAndPage) {
  Run("com[\"\"] = function(a) {};");
  RunStory("one\n\ntwo\n.note\n");
  // Only ".note" records: the two text blocks are pages 0 and 1, so the statement is on page 2 and
  // has no words.
  EXPECT_EQ(Marks(), "start:2:0,");
  // Exiting and re-initializing the module must bring ScriptName back to "" and ScriptPage back to
  // 0.
  script_api_module_exit();
  script_api_module_init();
  EXPECT_EQ(RunString("return ScriptName();"), "");
  EXPECT_EQ(RunInt("return ScriptPage();"), 0);
}

TEST_F(ComTest, StatementWordsArriveAsAnArray) {
  // A bare ".mark" passes an empty array and adds nothing; ".note" records page 0 because no text
  // block came before it.
  RunStory(".mark x y z\n.mark\n.note\n");
  EXPECT_EQ(Marks(), "x,y,z,start:0:0,");
}

TEST_F(ComTest, TheTwoArrayFormTakesItemLinesAndHeadsASwitch) {
  Run("com.pick = function(a, items) { foreach (w in a) { ::marks.append(w); } foreach (w in items) { ::marks.append(w); }"
      " return ::answer; };");
  Run("::answer <- 2;");
  // The comment line and the blank line are not item lines, so only A and B reach items; the
  // result 2 selects ".case 2".
  RunStory(".pick x\nA\n; a comment\n\nB\n.case 1\n.mark one\n.case 2\n.mark two\n.end\n");
  EXPECT_EQ(Marks(), "x,A,B,two,");
}

TEST_F(ComTest, OnlyANumberIsStoredAsTheResult) {
  struct Case {
    const char* value;
    const char* branch;
  };
  // A float is stored truncated (1.7 selects case 1); a string, null or bool stores nothing, so
  // ".case 0" runs.
  const Case cases[] = {{"1.7", "one"}, {"\"1\"", "zero"}, {"null", "zero"}, {"true", "zero"}, {"2", "two"}};
  Run("com.pick = function(a, items) { return compilestring(\"return \" + a[0])(); };");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Run("::marks.clear();");
    RunStory(std::string(".pick ") + c.value + "\n.case 0\n.mark zero\n.case 1\n.mark one\n.case 2\n.mark two\n.end\n");
    EXPECT_EQ(Marks(), std::string(c.branch) + ",");
  }
}

TEST_F(ComTest, ANameWithoutAClosureIsNoCommand) {
  // A non-closure value does not define a command: com.X reads back as null, and ".X" throws and
  // logs the undefined-command message.
  Run("com.X = 5;");
  EXPECT_EQ(RunString("return typeof com.X;"), "null");
  EXPECT_ANY_THROW(RunStory(".X\n"));
  const auto lines = log();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "未定義のコマンド「X」"), lines.end());
  // Neither an integer nor a native replaces a closure.
  Run("com.mark = 5; com.mark = print;");
  RunStory(".mark kept\n");
  EXPECT_EQ(Marks(), "kept,");
}

TEST_F(ComTest, AReassignedClosureRunsEvenInScriptsCompiledBefore) {
  // The whole script is compiled before its system block redefines "mark".
  RunStory(".mark a\n.system\ncom.mark = function(a) { ::marks.append(\"new\" + a[0]); };\n.end\n.mark b\n");
  EXPECT_EQ(Marks(), "a,newb,");
  EXPECT_EQ(log(), (std::vector<std::string>{"「mark」は定義済みコマンド"}));
  // Reading it back gives a closure that behaves the same.
  Run("com.mark([\"c\"]);");
  EXPECT_EQ(Marks(), "a,newb,newc,");
}

TEST_F(ComTest, AnEngineErrorInsideTheClosureDoesNotStopTheStory) {
  Run("com.boom = function(a) { TestRaise(); ::marks.append(\"unreached\"); };");
  RunStory(".boom\n.mark after\n");
  EXPECT_EQ(Marks(), "after,");
  const auto lines = log();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "missing resource");
}

TEST_F(ComTest, NoResultIsStoredOnceARestoreBegan) {
  // The closure returns 2, but a restore began inside it, so no result is stored and ".case 0"
  // runs.
  Run("com.pick = function(a, items) { TestRestore(); return 2; };");
  RunStory(".pick\n.case 2\n.mark two\n.case 0\n.mark zero\n.end\n");
  EXPECT_EQ(Marks(), "zero,");
}

TEST_F(ComTest, NoResultIsStoredAfterTheClosureEndedTheGame) {
  Run("com.pick = function(a, items) { TestReset(); return 2; };");
  RunStory(".pick\n.case 2\n.mark two\n.end\n");
  // After the reset the title script runs and records "title"; ".case 2" never runs and nothing is
  // logged.
  EXPECT_EQ(Marks(), "title,");
  EXPECT_TRUE(log().empty());
}

TEST_F(ComTest, ReadingANameNeverAssignedFails) {
  last_error.clear();
  // A read of a name never assigned raises a script error, seen through last_error.
  Run("local f = com.never;");
  EXPECT_FALSE(last_error.empty());
}

TEST_F(ComTest, TheSystemCommandCanDefineCommands) {
  // A command defined in one story's system block stays defined for the next story run.
  RunStory(".system\ncom.twice = function(a) { ::marks.append(a[0] + a[0]); };\n.end\n");
  RunStory(".twice ab\n");
  EXPECT_EQ(Marks(), "abab,");
}

}  // namespace
