// The expression compiler: emissions, precedence, chains and errors.
#include "storyscript/calc_compiler.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/storyscript/runner.h"

using namespace storytest;
using namespace code_word;

namespace {

// Each test gets a fresh host: SetUp gives a, b, c, d, x, y and f the cells 10 to 16 in that
// order, so a is 10, x is 14 and y is 15, the numbers the emission and value tables below rely on.
class Calc : public testing::Test {
protected:
  void SetUp() override {
    reset_test_commands();
    const char* names[] = {"a", "b", "c", "d", "x", "y", "f"};
    for (uint32_t i = 0; i < 7; ++i) host.Var(names[i], 10 + i);
    host.Var("@g", 1500);
    host.Var("$l", 3500);
    host.Var("データ", 20);  // trail bytes 0x5B and 0x5E inside the name
    host.Var("both", 21);
    // "both" is also a variable in cell 21, so its value case below shows which lookup comes
    // first; NEG supplies a negative constant.
    host.constants = {{"TEN", 10}, {"both", 7}, {"NEG", -4}};
  }
  uint32_t id(const std::string& name) {
    uint32_t v = 0;
    host.VarID(name, v);
    return v;
  }
  // Compiles text, runs it and returns register 0.
  int32_t Eval(const std::string& text) {
    // The code moves into a shared pointer held by the state, so each call compiles and runs its
    // own copy; cells written by one Eval stay in the host for the next.
    ScriptCode code;
    CalcCompiler::Compile(&host, code, text);
    TestState state(host, std::make_shared<ScriptCode>(std::move(code)));
    run_to_end(state);
    return state.registers[0];
  }
  FakeHost host;
};

}  // namespace

// Every emitted word and the whole number pool are compared. A comparison is turned round: "a > 3"
// loads a and emits LT with the pooled 3 as left operand, that is 3 < a, and ">=" becomes LE the
// same way. "1 + 2 * 3" pools 1, 2 and 3 in reading order but emits the MUL into register 1 first.
// In a chain the value is computed once, then saved to x (cell 14) before y (cell 15).
TEST_F(Calc, WorkedEmissions) {
  const struct {
    const char* text;
    std::vector<uint32_t> words;
    std::vector<int32_t> pool;
  } cases[] = {
      {"x = y = a + 1",
       {make_addr(opcode::LOAD, 0, 10), make_op(opcode::ADD, 0, 0, pool(0)),
        make_addr(opcode::SAVE, 0, 14), make_addr(opcode::SAVE, 0, 15)},
       {1}},
      {"a > 3", {make_addr(opcode::LOAD, 0, 10), make_op(opcode::LT, 0, pool(0), 0)}, {3}},
      {"5", {make_op(opcode::MOVE, 0, pool(0), 0)}, {5}},
      {"(a + b) * 2",
       {make_addr(opcode::LOAD, 1, 10), make_addr(opcode::LOAD, 2, 11), make_op(opcode::ADD, 1, 1, 2),
        make_op(opcode::MOVE, 0, 1, 0), make_op(opcode::MUL, 0, 0, pool(0))},
       {2}},
      {"1 + 2 * 3",
       {make_op(opcode::MUL, 1, pool(1), pool(2)), make_op(opcode::ADD, 0, pool(0), 1)},
       {1, 2, 3}},
      {"-5", {make_op(opcode::NEG, 0, pool(0), 0)}, {5}},
      {"((5))", {make_op(opcode::MOVE, 1, pool(0), 0), make_op(opcode::MOVE, 0, 1, 0)}, {5}},
      {"a >= TEN", {make_addr(opcode::LOAD, 0, 10), make_op(opcode::LE, 0, pool(0), 0)}, {10}},
      {"10 + TEN", {make_op(opcode::ADD, 0, pool(0), pool(0))}, {10}},  // one shared entry
      {"a", {make_addr(opcode::LOAD, 0, 10)}, {}},
  };
  for (const auto& c : cases) {
    ScriptCode code;
    CalcCompiler::Compile(&host, code, c.text);
    EXPECT_EQ(code.code, c.words) << c.text;
    EXPECT_EQ(code.numbers, c.pool) << c.text;
  }
}

// Worked: with a=7, b=3, c=2 and d=20, "a - b * c + d" is 7 - 6 + 20 = 21, "a / b / c" groups left
// as (7 / 3) / 2 = 1, and "-7 / 2" truncates to -3. A literal above INT_MAX, or "0x80000000",
// reads as 0, while "2147483647 + 1" wraps to INT_MIN when it runs.
TEST_F(Calc, PrecedenceAssociativityAndValues) {
  host.cells[10] = 7;   // a
  host.cells[11] = 3;   // b
  host.cells[12] = 2;   // c
  host.cells[13] = 20;  // d
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"a - b * c + d", 21},
      {"a - b - c", 2},
      {"a / b / c", 1},
      {"a >= 10 & b < 3", 0},
      {"a >= 7 & b < 4", 1},
      {"0 | 1 & 0", 0},  // one level: (0 | 1) & 0
      {"a == b < c", 1},  // (a == b) < c
      {"!a & b", 0},
      {"!0 & b", 1},
      {"-a * b", -21},
      {"- -a", 7},
      {"!a == 0", 1},
      {"(a) * b", 21},
      {"a * (b)", 21},
      {"a * (b + c) - (d - (a - b))", 19},
      {"a > b", 1},
      {"b < a", 1},
      {"a >= 7", 1},
      {"7 <= a", 1},
      {"a <= 6", 0},
      {"a != 7", 0},
      {"a ^ 0", 1},
      {"a ^ b", 0},
      {"-7 / 2", -3},
      {"0x10", 16},
      {"010", 8},
      {"0x1F + 017", 46},
      {"0x", 0},
      {"2147483647", INT_MAX},
      {"2147483648", 0},
      {"0x80000000", 0},
      {"2147483647 + 1", INT_MIN},
      {"TEN * NEG", -40},
      {"both", 7},  // a constant wins over a variable of the same name
      {"@g + $l", 0},
  };
  // No case assigns, so the cells set above hold for every case.
  for (const auto& c : cases) EXPECT_EQ(Eval(c.text), c.expected) << c.text;
}

TEST_F(Calc, AssignmentChainsStoreIntoEveryTargetInOrder) {
  host.cells[12] = 9;
  EXPECT_EQ(Eval("a = b = c"), 9);
  EXPECT_EQ(host.cells[10], 9);
  EXPECT_EQ(host.cells[11], 9);
  ScriptCode code;
  CalcCompiler::Compile(&host, code, "a = b = c");
  // Targets are saved leftmost first: the SAVE into a (cell 10) is the word before the last one,
  // which saves b.
  EXPECT_EQ(code.code[code.code.size() - 2], make_addr(opcode::SAVE, 0, 10));  // a first

  EXPECT_EQ(Eval("データ = @g = $l = 4 * 2"), 8);
  EXPECT_EQ(host.cells[20], 8);
  EXPECT_EQ(host.cells[1500], 8);
  EXPECT_EQ(host.cells[3500], 8);
  // A constant in front of "=" is no target.
  EXPECT_EQ(message_of([&] { Eval("TEN = 1"); }), "不正な代入");
}

// Depth counts brackets and unary operators alike, so 128 brackets, 200 minus signs and 100000 "!"
// all end in the same overflow message.
TEST_F(Calc, Errors) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"a =", "不正な終端"},
      {"= 5", "値が必要"},
      {"a = = 5", "値が必要"},
      {"a + = b", "値が必要"},
      {"1 = 2", "不正な代入"},
      {"a + b = c", "不正な代入"},
      {"(a", "ネスト不整合"},
      {"a)", "ネスト不整合"},
      {")", "不正な閉じ括弧"},
      {"", "不正な終端"},
      {" \t ", "不正な終端"},
      {"a +", "不正な終端"},
      {"a b", "不正な終端"},
      {"a + b c", "不正な終端"},
      {"a + b c d", "演算子が必要"},
      {"a ! b", "演算子が必要"},
      {"a (b)", "演算子が必要"},
      {"0X10", "数値表記「0X10」が不正"},
      {"08", "数値表記「08」が不正"},
      {"1e3", "数値表記「1e3」が不正"},
      {"12ab", "数値表記「12ab」が不正"},
      {"zz", "未定義の識別子「zz」"},
      {"a%b", "未定義の識別子「a%b」"},
      {"$a", "未定義の識別子「$a」"},
      // A bracket starts no item: the empty name is refused instead of looping.
      {"a[1]", "未定義の識別子「」"},
      {"{", "未定義の識別子「」"},
      {std::string(128, '(') + "1" + std::string(128, ')'), "ネスト数オーバー"},
      {std::string(200, '-') + "a", "ネスト数オーバー"},
      {std::string(100000, '!') + "a", "ネスト数オーバー"},
  };
  for (const auto& c : cases) {
    ScriptCode code;
    EXPECT_EQ(message_of([&] { CalcCompiler::Compile(&host, code, c.text); }), c.message)
        << c.text.substr(0, 40);
  }
  // The deepest accepted forms.
  EXPECT_EQ(Eval(std::string(127, '(') + "a" + std::string(127, ')')), 0);
  // 126 minus signs negate 5 an even number of times, so 5 comes back.
  EXPECT_EQ(Eval(std::string(126, '-') + "5"), 5);
}

// Operands 0 to 895 fill the pool to its 896 entries. The same code is then compiled into again
// and keeps its pool: the new value 896 is refused, while "895 + 0" only reuses entries and
// compiles.
TEST_F(Calc, NumberPoolOverflow) {
  std::string many = "0";
  for (int i = 1; i < 896; ++i) many += " + " + std::to_string(i);
  ScriptCode code;
  CalcCompiler::Compile(&host, code, many);
  EXPECT_EQ(code.numbers.size(), 896u);
  EXPECT_EQ(message_of([&] { CalcCompiler::Compile(&host, code, "896"); }), "定数オーバー");
  CalcCompiler::Compile(&host, code, "895 + 0");
}

// Values outside int32, such as "-2147483649" and "0xFFFFFFFF", read as 0, as do "0x" and a bare
// "-". A sign is taken only before a decimal, so "-0x10" is refused like any other malformed text.
TEST(CalcParse, NumberLiterals) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"0", 0},          {"7", 7},           {"0x1F", 31},         {"0xff", 255},
      {"017", 15},       {"-5", -5},         {"+5", 5},            {"-2147483648", INT_MIN},
      {"-2147483649", 0}, {"0x7FFFFFFF", INT_MAX}, {"0xFFFFFFFF", 0}, {"99999999999", 0},
      {"0x", 0},         {"-", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CalcCompiler::ParseNumber(c.text), c.value) << c.text;
  for (const char* bad : {"08", "0X1F", "12ab", "1e3", "0x1G", "-0x10", "5-"})
    EXPECT_EQ(message_of([&] { CalcCompiler::ParseNumber(bad); }),
              std::string("数値表記「") + bad + "」が不正");
}
