// The script host: cells and their banks, names and constants, declarations
// through "var" and "def", and running a script inside a call.
#include <gtest/gtest.h>

#include <climits>

#include "platform/window.h"
#include "shell/def_commands.h"
#include "shell/game_script.h"
#include "shell/interaction.h"
#include "tests/shell/shell_fixture.h"

namespace {

class ScriptHostTest : public test::ShellTest {
protected:
  // Compiles a script made of the lines; false when it did not compile.
  bool Compile(const std::string& lines) {
    WriteScript("s", lines);
    // Not on the stack, so it is compiled afresh (one there lends its code).
    game_script().instances.clear();
    // Call both compiles and runs, so a false result covers a compile error and any std::exception
    // thrown while running.
    try {
      game_script().Call("s");
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  // 0xFFFFFFFF is returned on a failed lookup, so a missing name fails the expectation and matches
  // no real cell.
  uint32_t Cell(const std::string& name) {
    uint32_t id = 0xFFFFFFFF;
    EXPECT_TRUE(game_script().VarID(name, id)) << name;
    return id;
  }
};

// Cells 0 to 3999 exist; 3999 is the last local cell. Writes at 4000 or UINT32_MAX change nothing
// and read back 0.
TEST_F(ScriptHostTest, CellsOutsideTheBanksReadZeroAndIgnoreWrites) {
  GameScriptI& host = game_script();
  host.SetVariable(3999, 7);
  host.SetVariable(4000, 9);
  host.SetVariable(UINT32_MAX, 9);
  EXPECT_EQ(host.GetVariable(3999), 7);
  EXPECT_EQ(host.GetVariable(4000), 0);
  EXPECT_EQ(host.GetVariable(UINT32_MAX), 0);
  EXPECT_EQ(host.Cells(GameScriptI::Half::kLocal).back(), 7);
}

// Cells 0 to 1999 survive script_reset and 2000 to 3999 are zeroed. Declared names survive too:
// "g" still maps to 0.
TEST_F(ScriptHostTest, ResetClearsOnlyTheLocalBanks) {
  GameScriptI& host = game_script();
  host.Declare("G0", {"g"});
  for (uint32_t cell : {0u, 1999u, 2000u, 3999u}) host.SetVariable(cell, 5);
  script_reset();
  EXPECT_EQ(host.GetVariable(0), 5);
  EXPECT_EQ(host.GetVariable(1999), 5);
  EXPECT_EQ(host.GetVariable(2000), 0);
  EXPECT_EQ(host.GetVariable(3999), 0);
  EXPECT_EQ(Cell("g"), 0u);
}

// Bank bases are G 0, GF 1000, L 2000 and LF 3000, so LF10 gives 3010 and L7 gives 2007. Later
// names on a line take the following cells: p, q, r get 0, 1, 2. Names on GF and LF are looked up
// with "@" and "$". "G1000" with no names compiles.
TEST_F(ScriptHostTest, DeclarationsPlaceNamesOnTheirBanks) {
  ASSERT_TRUE(Compile(".var G0 p q r\n.var LF10 x\n.var GF999 last\n.var G+5 a\n.var L7 loc\n"
                      ".var G1000\n.var GF5 p\n"));
  EXPECT_EQ(Cell("p"), 0u);
  EXPECT_EQ(Cell("r"), 2u);
  EXPECT_EQ(Cell("$x"), 3010u);
  EXPECT_EQ(Cell("@last"), 1999u);
  EXPECT_EQ(Cell("a"), 5u);
  EXPECT_EQ(Cell("loc"), 2007u);
  EXPECT_EQ(Cell("@p"), 1005u);
  // The same declaration compiles again without complaint.
  EXPECT_TRUE(Compile(".var G0 p q r\n"));
}

// "G998 a b" ends at 999. "G999 c d" would put d at 1000, so it fails, and c is not declared
// either.
TEST_F(ScriptHostTest, TheEndOfABank) {
  EXPECT_TRUE(Compile(".var G998 a b\n"));
  EXPECT_EQ(Cell("b"), 999u);
  EXPECT_FALSE(Compile(".var G999 c d\n"));
  EXPECT_TRUE(Logged("配置アドレスが範囲外"));
  uint32_t id = 0;
  EXPECT_FALSE(game_script().VarID("c", id));
  EXPECT_FALSE(Compile(".var G1001\n"));
  EXPECT_FALSE(Compile(".var G-1 e\n"));
}

TEST_F(ScriptHostTest, BadNotationRaisesItsError) {
  for (const char* line : {".var g0 a", ".var X0 a", ".var FG0 a", ".var G a", ".var G12x a",
                           ".var G0x10 a", ".var", ".var G99999999999 a", ".var GF a"}) {
    std::remove("ERROR.txt");
    EXPECT_FALSE(Compile(std::string(line) + "\n")) << line;
    EXPECT_TRUE(Logged("アドレス表記が不正")) << line;
  }
}

// G and L names share one set: x on L5 clashes with x on G5. GF keeps its own, so "GF5 x" compiles
// as "@x" at 1005.
TEST_F(ScriptHostTest, ClashesBetweenNames) {
  ASSERT_TRUE(Compile(".var G0 a\n.var G5 x\n"));
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {".var G1 a", "「a」は定義済みの識別子"},
      {".var G0 b", "指定アドレスには「a」が配置済み"},
      {".var L5 x", "「x」は定義済みの識別子"},
  };
  for (const Case& c : cases) {
    std::remove("ERROR.txt");
    EXPECT_FALSE(Compile(std::string(c.line) + "\n")) << c.line;
    EXPECT_TRUE(Logged(c.message)) << c.line;
  }
  EXPECT_TRUE(Compile(".var GF5 x\n"));
  EXPECT_EQ(Cell("@x"), 1005u);
}

// p is declared before q, which is a constant, stops the line; r is never reached.
TEST_F(ScriptHostTest, ADeclarationStopsAtTheFirstBadName) {
  game_script().DefineConstant("q", 1);
  EXPECT_FALSE(Compile(".var G0 p q r\n"));
  uint32_t id = 0;
  EXPECT_TRUE(game_script().VarID("p", id));
  EXPECT_FALSE(game_script().VarID("r", id));
}

// Only leading decimal digits and a sign are read: "0x10" gives 0, "12abc" gives 12 and "10 20"
// gives 10. Redefining MAX as 10 again compiles; as 11 it fails and keeps 10. 4294967297 is
// 2^32+1.
TEST_F(ScriptHostTest, DefinitionsReadADecimalPrefix) {
  ASSERT_TRUE(Compile(".def MAX 10 20\n.def HEX 0x10\n.def NEG -3\n.def ZERO\n.def MIX 12abc\n"
                      ".def OCT 007\n.def MAX 10\n"));
  const std::pair<const char*, int32_t> expected[] = {
      {"MAX", 10}, {"HEX", 0}, {"NEG", -3}, {"ZERO", 0}, {"MIX", 12}, {"OCT", 7}};
  for (const auto& [name, value] : expected) {
    int32_t got = -99;
    EXPECT_TRUE(game_script().FindConstant(name, got)) << name;
    EXPECT_EQ(got, value) << name;
  }
  int32_t unused = 0;
  EXPECT_FALSE(game_script().FindConstant("max", unused));
  EXPECT_EQ(definition_value("4294967297"), 1);  // wraps in 32 bits
  EXPECT_FALSE(Compile(".def MAX 11\n"));
  EXPECT_TRUE(Logged("「MAX」は定義済みの識別子"));
  int32_t max = 0;
  game_script().FindConstant("MAX", max);
  EXPECT_EQ(max, 10);
}

// A plain name is not found under "@". A constant reads by name but rejects writes. One
// access_flag("seen") sets both GF1 (1001) and LF1 (3001) to 1.
TEST_F(ScriptHostTest, NamesAndTheirLookups) {
  GameScriptI& host = game_script();
  host.Declare("G0", {"x"});
  host.Declare("GF1", {"seen"});
  host.Declare("LF1", {"seen"});
  host.DefineConstant("K", 42);
  uint32_t id = 0;
  EXPECT_FALSE(host.VarID("@x", id));
  EXPECT_TRUE(Logged("「@x」は未定義の識別子"));
  EXPECT_THROW(host.VarID("", id), std::runtime_error);
  int32_t value = 0;
  EXPECT_TRUE(get_variable_by_name("K", value));
  EXPECT_EQ(value, 42);
  EXPECT_FALSE(set_variable_by_name("K", 1));
  EXPECT_TRUE(set_variable_by_name("x", 8));
  EXPECT_TRUE(get_variable_by_name("x", value));
  EXPECT_EQ(value, 8);
  access_flag("seen");
  EXPECT_EQ(host.GetVariable(1001), 1);
  EXPECT_EQ(host.GetVariable(3001), 1);
  access_flag("@seen");  // the maps hold bare names
  EXPECT_THROW(host.DefineConstant("x", 1), std::runtime_error);
}

TEST_F(ScriptHostTest, EvaluatingAMissingScriptPushesNothing) {
  EXPECT_THROW(script_eval("nothing"), std::runtime_error);
  EXPECT_TRUE(Logged("ロードエラー"));
  EXPECT_TRUE(game_script().instances.empty());
}

// outer sets n to 1 and inner sets it to 3. The end of inner ends the evaluation, so "?n = 9"
// never runs and outer stays on the stack.
TEST_F(ScriptHostTest, EvaluationRunsTheScriptToItsEnd) {
  WriteScript("inner", ".var G0 n\n?n = 3\n");
  WriteScript("outer", ".var G0 n\n?n = 1\n.call inner\n?n = 9\n");
  script_eval("inner");
  EXPECT_EQ(game_script().GetVariable(0), 3);
  EXPECT_TRUE(game_script().instances.empty());
  // The first instance to end, the called one, ends the evaluation.
  script_eval("outer");
  EXPECT_EQ(game_script().GetVariable(0), 3);
  EXPECT_EQ(game_script().instances.size(), 1u);
}

// Once pump_messages has reported the quit, script_eval still pushes the instance but runs none of
// it. Cell 0 stays 0 and one instance remains.
TEST_F(ScriptHostTest, AfterTheQuitMessageEvaluationRunsNoStep) {
  WriteScript("inner", ".var G0 n\n?n = 3\n");
  post_quit_message(0);
  ASSERT_FALSE(pump_messages(0, false));
  script_eval("inner");
  EXPECT_EQ(game_script().GetVariable(0), 0);
  EXPECT_EQ(game_script().instances.size(), 1u);
}

}  // namespace
