// The "var" object over the game's script host: cells by name, constants
// read-only, unknown and empty names.
#include <stdexcept>

#include "shell/game_script.h"
#include "tests/scriptapi/api_fixture.h"

namespace {

using apitest::ApiTest;

class VarTest : public ApiTest {
protected:
  void SetUp() override {
    ApiTest::SetUp();
    game_script().Declare("L10", {"X", "Y"});
    game_script().Declare("GF0", {"seen"});
    game_script().Declare("LF5", {"met"});
    game_script().DefineConstant("K", 42);
  }
  int32_t Cell(uint32_t id) { return game_script().GetVariable(id); }
};

TEST_F(VarTest, WritesStoreWhatTheIntegerGetterReads) {
  struct Case {
    const char* value;
    int32_t stored;
  };
  const Case cases[] = {
      {"5", 5},   {"-17", -17}, {"2.9", 2},      {"-2.9", -2},   {"true", 0},      {"false", 0},
      {"\"12\"", 0}, {"null", 0}, {"[1]", 0},   {"Timer()", 0}, {"100000000000.0", INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    game_script().SetVariable(2010, 999);
    last_error.clear();
    Run(std::string("var.X = ") + c.value + ";");
    EXPECT_EQ(last_error, "");
    EXPECT_EQ(Cell(2010), c.stored);
    EXPECT_EQ(RunString("return typeof var.X;"), "integer");
    EXPECT_EQ(RunInt("return var.X;"), c.stored);
  }
  EXPECT_EQ(Cell(2011), 0) << "only X's cell changes";
  EXPECT_TRUE(log().empty());
}

TEST_F(VarTest, PrefixedNamesReachTheFlagBanks) {
  Run("var[\"@seen\"] = 1; var[\"$met\"] = 2; var.Y = 3;");
  EXPECT_EQ(Cell(1000), 1);
  EXPECT_EQ(Cell(3005), 2);
  EXPECT_EQ(Cell(2011), 3);
  EXPECT_EQ(RunInt("return var[\"@seen\"] * 100 + var[\"$met\"] * 10 + var.Y;"), 123);
  EXPECT_TRUE(log().empty());
}

// A constant reads; writing it, and any use of an unknown name, fails the
// access and leaves one line in the log.
TEST_F(VarTest, ConstantsAreReadOnlyAndUnknownNamesFail) {
  EXPECT_EQ(RunInt("return var.K;"), 42);
  struct Case {
    const char* code;
    const char* line;
  };
  const Case cases[] = {
      {"var.K = 1;", "「K」は未定義の識別子"},
      {"return var.N;", "「N」は未定義の識別子"},
      {"var.N = 1;", "「N」は未定義の識別子"},
      {"return var[\"@X\"];", "「@X」は未定義の識別子"},
      {"return var[\"$seen\"];", "「$seen」は未定義の識別子"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::remove("ERROR.txt");
    last_error.clear();
    Run(c.code);
    EXPECT_FALSE(last_error.empty());
    // The second line is the script's own uncaught error.
    EXPECT_EQ(log(), (std::vector<std::string>{c.line, "error on: test main(1)"}));
  }
  EXPECT_EQ(RunInt("return var.K;"), 42);
}

// The host raises for an empty name; the error leaves the script call as an
// engine error, and the VM stays usable.
TEST_F(VarTest, AnEmptyNameRaisesTheHostsError) {
  for (const char* code : {"return var[\"\"];", "var[\"\"] = 1;"}) {
    SCOPED_TRACE(code);
    std::remove("ERROR.txt");
    const SQInteger top = sq_gettop(vm());
    EXPECT_THROW(Run(code), std::runtime_error);
    sq_settop(vm(), top);
    EXPECT_EQ(log(), std::vector<std::string>{"runtime error: GameScriptI::VarID[450]"});
  }
  Run("var.X = 8;");
  EXPECT_EQ(Cell(2010), 8);
}

}  // namespace
