// The statement compiler: block layouts, labels and errors.
#include "storyscript/script_compiler.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "storyscript/calc_compiler.h"
#include "tests/storyscript/runner.h"
#include "tests/support/temp_dir.h"

using namespace storytest;
using namespace code_word;

namespace {

class Compiler : public testing::Test {
protected:
  void SetUp() override {
    reset_test_commands();
    const char* names[] = {"a", "b", "k", "x", "f", "n"};
    for (uint32_t i = 0; i < 6; ++i) host.Var(names[i], 10 + i);
    host.constants = {{"ONE", 1}, {"TWO", 2}};
  }
  ScriptCode Compile(const std::string& source) {
    ScriptCode code;
    compile_script(host, code, "t", source);
    return code;
  }
  // Runs the source to its end; each execution as "name(word,word)".
  std::vector<std::string> Run(const std::string& source) {
    ScriptCode code = Compile(source);
    TestState state(host, std::make_shared<ScriptCode>(std::move(code)));
    run_to_end(state);
    return Executed();
  }
  std::vector<std::string> Executed() {
    std::vector<std::string> out;
    for (const Record& r : records()) {
      std::string s = r.command + "(";
      for (const std::string& w : r.words()) s += (s.back() == '(' ? "" : ",") + w;
      out.push_back(s + ")");
    }
    return out;
  }
  FakeHost host;
};

// The layout a source should compile to, written through the writer.
class Layout {
public:
  explicit Layout(Script& host) : host_(host) {}
  Layout& rec(const std::string& word) {
    ScriptCommand::Param p;
    p.Set(ScriptCommand::Text{"0"}, word);
    coder_.EmitCommand(command_hash("rec"), p);
    return *this;
  }
  Layout& expr(const std::string& text) {
    CalcCompiler::Compile(&host_, code, text);
    return *this;
  }
  Layout& addr(uint32_t op, uint32_t value) {
    coder_.EmitAddr(op, value);
    return *this;
  }
  Layout& ifeq(int32_t value, uint32_t skip) {
    coder_.EmitOp(opcode::IFEQ, coder_.Number(value), skip);
    return *this;
  }
  Layout& op(uint32_t op, uint32_t b, uint32_t c) {
    coder_.EmitOp(op, b, c);
    return *this;
  }
  ScriptCode code;

private:
  Script& host_;
  ScriptCoder coder_{code};
};

void expect_same(const ScriptCode& actual, const ScriptCode& expected) {
  EXPECT_EQ(actual.code, expected.code);
  EXPECT_EQ(actual.numbers, expected.numbers);
  EXPECT_EQ(actual.strings, expected.strings);
}

}  // namespace

TEST_F(Compiler, IfElsifElseLayout) {
  Layout e(host);
  e.expr("a").addr(opcode::JPZ, 7).rec("A").addr(opcode::JP, 18);
  e.expr("b").addr(opcode::JPZ, 14).rec("B").addr(opcode::JP, 18);
  e.rec("C");
  expect_same(Compile(".if a\n.rec A\n.elsif b\n.rec B\n.else\n.rec C\n.end\n"), e.code);
}

TEST_F(Compiler, SwitchCaseDefaultLayout) {
  Layout e(host);
  e.expr("x").addr(opcode::JP, 3).addr(opcode::JP, 22);
  e.ifeq(1, 2).ifeq(2, 1).addr(opcode::JP, 11).rec("A").addr(opcode::JP, 22);
  e.ifeq(3, 1).addr(opcode::JP, 18).rec("B").addr(opcode::JP, 22);
  e.rec("C");
  expect_same(Compile(".switch x\n.case 1 2\n.rec A\n.case 3\n.rec B\n.case\n.rec C\n.end"), e.code);
}

TEST_F(Compiler, LoopBreakLayout) {
  Layout e(host);
  e.rec("S").rec("A").expr("k").addr(opcode::JPNZ, 15).rec("B").addr(opcode::JP, 4);
  expect_same(Compile(".rec S\n.loop\n.rec A\n.break if k\n.rec B\n.end"), e.code);
}

TEST_F(Compiler, SubReturnLayout) {
  Layout e(host);
  e.addr(opcode::JP, 13).rec("A").expr("k").op(opcode::IFZ, 0, 1).addr(opcode::RET, 0);
  e.rec("B").addr(opcode::RET, 0).addr(opcode::CO, 1);
  expect_same(Compile(".sub f\n.rec A\n.return if k\n.rec B\n.end\n.gosub f"), e.code);
}

TEST_F(Compiler, JumpsAndConditions) {
  // ".goto top if" with nothing after "if" is unconditional.
  Layout e(host);
  e.rec("top").expr("a").addr(opcode::JPNZ, 0).addr(opcode::JP, 0);
  e.expr("b").addr(opcode::CONZ, 10).addr(opcode::JP, 11).addr(opcode::RET, 0);
  e.expr("k").addr(opcode::JPNZ, 11).addr(opcode::JP, 11);
  ScriptCode code = Compile("#top\n.rec top\n.goto top if a\n.goto top if\n.gosub s if b\n"
                            ".sub s\n.end\n.loop\n.retry if k\n.end");
  expect_same(code, e.code);
  EXPECT_EQ(code.labels, (std::map<std::string, uint32_t>{{"top", 0}}));
}

// Each error is logged with its own message, then as a compile error with the
// script name and line; undefined names come after the whole source, unlocated.
TEST_F(Compiler, ErrorsAreLoggedThenReportedWithTheirLine) {
  // As a .system block: reads the lines up to the next statement, and opens
  // a switch when asked.
  hook().compile = [](ScriptCommand::Context& context, const ScriptCommand::Arg& words) {
    std::string text;
    context.ReadText(text);
    ScriptCommand::Param p;
    context.Emit(p);
    if (!words.empty() && words[0] == "switch") context.BeginSwitch();
  };
  hook().could_take_items = true;
  const std::string no_items = " opened none (a com command takes item lines when its function takes two parameters: "
                               "function(args, items))";
  const struct {
    std::string source;
    std::string message;
    int line;  // 0: not located
  } cases[] = {
      {".end", "不正なブロック終端", 1},
      {".rec a\n\n.loop x", "不正なパラメータ", 3},
      {".if a\n.end x", "不正なパラメータ", 2},
      {".if a\n.else x\n.end", "不正なパラメータ", 2},
      {".sub", "不正なパラメータ", 1},
      {".sub a b\n.end", "不正なパラメータ", 1},
      {".goto", "不正なパラメータ", 1},
      {".goto a b", "不正なパラメータ", 1},
      {".gosub a b if k", "不正なパラメータ", 1},
      {".loop\n.break x\n.end", "不正なパラメータ", 2},
      {".loop\n.retry x if k\n.end", "不正なパラメータ", 2},
      {".return x", "不正なパラメータ", 1},
      {".else", "対応するブロックが無い: .else outside any .if", 1},
      {".elsif a", "対応するブロックが無い: .elsif outside any .if", 1},
      {".loop\n.case 1\n.end", "対応するブロックが無い: .case outside any .switch, .system block or item list", 2},
      {".if a\n.retry\n.end", "対応するブロックが無い: .retry outside any .loop or switch", 2},
      {".sub s\n.break\n.end", "対応するブロックが無い: .break outside any .loop or switch", 2},
      // A .case right after a command that could have taken items (the
      // hook, as a com command of one parameter) names the command; any
      // other statement between them, or another command, is not named.
      {".hook\nyes\nno\n.case 0\n.end",
       "対応するブロックが無い: .case outside any .switch, .system block or item list; .hook at t[1]" + no_items, 4},
      {".hook\n\n; the items\n.case 0",
       "対応するブロックが無い: .case outside any .switch, .system block or item list; .hook at t[1]" + no_items, 4},
      {".hook switch\n.rec a\n.case 0\n.end\n.case 1",
       "対応するブロックが無い: .case outside any .switch, .system block or item list", 5},
      {".rec a\n.case 0", "対応するブロックが無い: .case outside any .switch, .system block or item list", 2},
      {".hook\ntext\n.if a\n.end\ntext\n.case 0",
       "対応するブロックが無い: .case outside any .switch, .system block or item list", 6},
      {".hook switch\n.case 0\n.end\n.case 1",
       "対応するブロックが無い: .case outside any .switch, .system block or item list", 4},
      {".if", "式が必要", 1},
      {".if a\n.elsif\n.end", "式が必要", 2},
      {".switch", "式が必要", 1},
      {"?", "式が必要", 1},
      {"? a +", "不正な終端", 1},
      {".if zz\n.end", "未定義の識別子「zz」", 1},
      {".switch a\n.case THREE\n.end", "「THREE」は定数ではない", 2},
      {".switch a\n.case 1x\n.end", "数値表記「1x」が不正", 2},
      {".switch a\n.case -\n.end", "", -1},  // "-" alone reads as 0
      {".nosuch a", "未定義のコマンド「nosuch」", 1},
      {".End", "未定義のコマンド「End」", 1},
      {"#a\n#a", "重複定義「a」", 2},
      {".sub f\n.end\n.sub f\n.end", "重複定義「f」", 3},
      // A block left open would send its jumps to the start of the script;
      // it is named at its own line, the innermost one left open.
      {".if a\n.rec x", "「if」にendが無い", 1},
      {".loop\nsome text\n", "「loop」にendが無い", 1},
      {".switch a\n.case 1\n;", "「switch」にendが無い", 1},
      {".sub f\n", "「sub」にendが無い", 1},
      // The blocks closed inside it are named with the .end each took: one
      // of them missing its own .end took the one meant for the block.
      {".rec a\n.if a\n.loop\n.end\n.rec b\n\n", "「if」にendが無い; inside it, 「loop」 at t[3] took the .end at t[4]", 2},
      {".loop\n.if a\n.if b\n.end\n.rec c", "「if」にendが無い; inside it, 「if」 at t[3] took the .end at t[4]", 2},
      {".loop\n.if a\n.rec b\n.if b\n.end\n.rec c\n.end", "「loop」にendが無い; inside it, 「if」 at t[2] took the .end at t[7]", 1},
      {".loop\n" + std::string(".if a\n.end\n") + ".switch a\n.case 1\n.loop\n.end\n.end\n" +
           ".if a\n.end\n.if a\n.end\n.if b\n",
       "「if」にendが無い", 13},
      {".loop\n" + std::string(".if a\n.end\n") + ".switch a\n.case 1\n.loop\n.end\n.end\n" +
           ".if a\n.end\n.if a\n.end\n.if b\n.end\n",
       "「loop」にendが無い; inside it (the last 4 of 5), 「switch」 at t[4] took the .end at t[8], 「if」 at t[9] took the "
       ".end at t[10], 「if」 at t[11] took the .end at t[12], 「if」 at t[13] took the .end at t[14]",
       1},
      // A command's block is named after the command, at its own line.
      {"; x\n.hook switch\nlocal a = 1;\nlocal b = 2;\n.rec after", "「hook」にendが無い", 2},
      {".loop\n.hook switch\ncode\n.case 1\n.end\n.rec x",
       "「loop」にendが無い; inside it, 「hook」 at t[2] took the .end at t[5]", 1},
      // A name never defined: the line of its first use, after the whole
      // source (subs before labels).
      {".goto nowhere", "未解決ラベル「nowhere」", 1},
      {".goto l2\n.gosub s2\n.goto l1\n.gosub s2", "未解決ラベル「s2」", 2},
      {"# x\n; x\ntext\n\n.goto x", "未解決ラベル「x」", 5},
      {".sub x\n.end\n.goto x\n.goto x", "未解決ラベル「x」", 3},
  };
  for (const auto& c : cases) {
    test::write_file("ERROR.txt", "");
    const std::string raised = message_of([&] { Compile(c.source); });
    std::vector<std::string> expected;
    if (c.line > 0) {
      const std::string where = "compile error: t[" + std::to_string(c.line) + "]";
      expected = {c.message, where};
      EXPECT_EQ(raised, where) << c.source;
    } else if (c.line == 0) {
      expected = {c.message};
      EXPECT_EQ(raised, c.message) << c.source;
    } else {
      EXPECT_EQ(raised, "(nothing raised)") << c.source;
    }
    auto log = log_messages();
    // The fake host logs undefined names itself before the compiler does.
    if (log.size() > expected.size()) log.erase(log.begin(), log.end() - expected.size());
    EXPECT_EQ(log, expected) << c.source;
  }
}

// A game that never defined its text command learns so at the text's own
// line, whatever line ends the text; the command has no name to quote.
TEST_F(Compiler, TextWithoutATextCommandIsNamedAtTheText) {
  ScriptCommand* text_command = find_command("");
  unregister_command(text_command);
  const struct {
    const char* source;
    int line;
  } cases[] = {
      {"Hello", 1},
      {"; one\n\nHello\nworld\n.rec x\n", 3},
      {".rec a\nHello [x] there\n\n#end", 2},
      {".if a\nHello\n.end", 2},
  };
  for (const auto& c : cases) {
    test::write_file("ERROR.txt", "");
    EXPECT_EQ(message_of([&] { Compile(c.source); }), "compile error: t[" + std::to_string(c.line) + "]") << c.source;
    EXPECT_EQ(log_messages(), (std::vector<std::string>{"未定義のコマンド：テキストのコマンド（com[\"\"]）",
                                                        "compile error: t[" + std::to_string(c.line) + "]"}))
        << c.source;
  }
  register_command("", text_command);
  // With it, a failure in the line that ends the text keeps that line.
  test::write_file("ERROR.txt", "");
  EXPECT_EQ(message_of([&] { Compile("Hello\nthere\n.nosuch"); }), "compile error: t[3]");
}

// A line over the limit is refused whatever its kind, before any line
// compiles; one at the limit compiles as usual.
TEST_F(Compiler, AnOutsizedLineIsACompileErrorWithItsLine) {
  const std::string at_limit(kMaxLineBytes, 'x');
  const struct {
    std::string source;
    int line;  // 0: compiles
  } cases[] = {
      {".rec a\n" + at_limit + "\n", 0},
      {";" + at_limit.substr(1) + "\n", 0},
      {"  " + at_limit + " \r\n.rec a", 0},  // trimmed first
      {".rec a\n" + at_limit + "y\n.rec b", 2},
      {".rec a\n.rec b\n?" + at_limit, 3},
      {";" + at_limit, 1},
      {".end\n" + at_limit + "y", 2},  // before the earlier line's own error
  };
  for (const auto& c : cases) {
    test::write_file("ERROR.txt", "");
    const std::string raised = message_of([&] { Compile(c.source); });
    if (c.line == 0) {
      EXPECT_EQ(raised, "(nothing raised)") << c.source.substr(0, 20);
      continue;
    }
    const std::string where = "compile error: t[" + std::to_string(c.line) + "]";
    EXPECT_EQ(raised, where) << c.source.substr(0, 20);
    const auto log = log_messages();
    ASSERT_EQ(log.size(), 2u) << c.source.substr(0, 20);
    EXPECT_EQ(log[0].rfind("行が長すぎる", 0), 0u) << log[0];
    EXPECT_EQ(log[1], where);
  }
}

TEST_F(Compiler, AConditionIsCompiledBeforeAnUnknownCommandIsRefused) {
  ScriptCode code;
  EXPECT_EQ(message_of([&] { compile_script(host, code, "t", ".nosuch if a"); }),
            "compile error: t[1]");
  EXPECT_EQ(code.code, (std::vector<uint32_t>{make_addr(opcode::LOAD, 0, 10), make_addr(opcode::JPZ, 0, 0)}));
}

// As editors save them: a UTF-8 signature is no part of line 1; a file in
// UTF-8, and a statement behind an ideographic space (story text, as blanks
// are only ASCII ones), each get one line in the log.
TEST_F(Compiler, WhatEditorsLeaveIsSkippedOrSaid) {
  const struct {
    const char* source;
    std::vector<std::string> executed;
    std::vector<std::string> logged;
  } cases[] = {
      {"\xEF\xBB\xBF.rec a\n.rec b", {"rec(a)", "rec(b)"}, {}},
      {"\xEF\xBB\xBF; \x82\xA0\n.rec a", {"rec(a)"}, {}},
      {"; \xE3\x81\x82\n.rec a", {"rec(a)"}, {"t: saved as UTF-8; story scripts are CP932"}},
      {"\xEF\xBB\xBF; \xE3\x81\x82\n.rec a", {"rec(a)"}, {"t: saved as UTF-8; story scripts are CP932"}},
      {"; \x82\xA0\x82\xA2\n.rec a", {"rec(a)"}, {}},
      {"\x81\x40text\n\n.rec a", {"(\x81\x40text)", "rec(a)"}, {}},
      {".rec a\n\x81\x40.rec b\n \x81\x40\x81\x40 #c\n",
       {"rec(a)", "(\x81\x40.rec b,\x81\x40\x81\x40 #c)"},
       {"t[2]: an ideographic space is not indentation: the line is story text"}},
  };
  for (const auto& c : cases) {
    test::write_file("ERROR.txt", "");
    records().clear();
    EXPECT_EQ(Run(c.source), c.executed) << c.source;
    EXPECT_EQ(log_messages(), c.logged) << c.source;
  }
  test::write_file("ERROR.txt", "");
  EXPECT_EQ(message_of([&] { Compile("\xEF\xBB\xBF;\n\n.nosuch"); }), "compile error: t[3]");
}

TEST_F(Compiler, LineKinds) {
  EXPECT_TRUE(Compile("").code.empty());
  EXPECT_TRUE(Compile("\n  \n; comment\n\t;x\r\n").code.empty());
  // "." alone is the command with the empty name; blanks after "." vanish.
  EXPECT_EQ(Run(".\n.   rec  a   b  \n.  if 1\n.rec in\n.  end  "),
            (std::vector<std::string>{"()", "rec(a,b)", "rec(in)"}));
  // A label keeps the blanks after '#'.
  EXPECT_EQ(Compile("# x\n.rec a").labels.count(" x"), 1u);
  Run("?a = 6 * 7\n?b = a - 2");
  EXPECT_EQ(host.cells[10], 42);
  EXPECT_EQ(host.cells[11], 40);
}

TEST_F(Compiler, ControlFlowRuns) {
  host.cells[13] = 2;  // x
  const struct {
    const char* source;
    std::vector<std::string> executed;
  } cases[] = {
      {".if x == 1\n.rec one\n.elsif x == 2\n.rec two\n.else\n.rec other\n.end", {"rec(two)"}},
      {".if x == 5\n.rec one\n.else\n.rec e1\n.else\n.rec e2\n.end\n.rec after", {"rec(e1)", "rec(after)"}},
      {".switch x\n.case 1\n.rec one\n.case ONE TWO\n.rec two\n.case 2\n.rec again\n.case\n.rec dflt\n.end",
       {"rec(two)"}},
      {".switch x + 5\n.case 1\n.rec one\n.case\n.rec dflt\n.end", {"rec(dflt)"}},
      {".switch x + 5\n.case 1\n.rec one\n.end\n.rec after", {"rec(after)"}},
      {".switch -x\n.case -2\n.rec minus\n.end", {"rec(minus)"}},
      {"?n = 0\n.loop\n?n = n + 1\n.rec n if n != 2\n.break if n == 3\n.end\n.rec done",
       {"rec(n)", "rec(n)", "rec(done)"}},
      // break inside a sub that lies inside a loop leaves the loop.
      {".loop\n.sub s\n.rec s\n.break\n.end\n.gosub s\n.rec never\n.end\n.rec out", {"rec(s)", "rec(out)"}},
      // retry inside a switch runs the switch expression again.
      {"?n = 0\n.switch n = n + 1\n.case 1 2\n.rec r\n.retry\n.case 3\n.rec three\n.end",
       {"rec(r)", "rec(r)", "rec(three)"}},
      {".gosub s\n.rec back\n.goto end\n.sub s\n.rec in\n.return if 1\n.rec never\n.end\n#end",
       {"rec(in)", "rec(back)"}},
      {".goto skip if 0\n.rec a\n#skip\n.rec b", {"rec(a)", "rec(b)"}},
      {".rec a if x\n.rec b if x - 2\n.rec c if", {"rec(a)", "rec(c)"}},
      {".switch 1\n.case 99999999999\n.rec big\n.case 0\n.rec zero\n.end", {}},
  };
  for (const auto& c : cases) {
    records().clear();
    EXPECT_EQ(Run(c.source), c.executed) << c.source;
  }
}

TEST_F(Compiler, AFalseConditionSkipsEveryInstructionOfTheCommand) {
  hook().compile = [](ScriptCommand::Context& context, const ScriptCommand::Arg&) {
    ScriptCommand::Param p;
    context.Emit(p);
    p.write("xyz", 3);
    context.Emit(p);  // a second instruction, with a data block
  };
  Run(".hook if 0\n.hook if 1");
  EXPECT_EQ(records().size(), 2u);
  EXPECT_EQ(records()[0].bytes, "");
  EXPECT_EQ(records()[1].bytes, "xyz");
}

TEST_F(Compiler, CommandsSeeTheirPlaceAndCanOpenBlocks) {
  std::vector<std::string> seen;
  hook().compile = [&](ScriptCommand::Context& context, const ScriptCommand::Arg& words) {
    seen.push_back(context.Where() + " " + context.Name());
    ScriptCommand::Param p;
    context.Emit(p);
    if (!words.empty() && words[0] == "block") context.BeginBlock();
    if (!words.empty() && words[0] == "switch") context.BeginSwitch();
  };
  hook().execute = [](ScriptCommand::Instance& i, ScriptCommand::Param&) { i.SetResult(2); };
  // A command block only pairs with "end"; else/case/break pass over it.
  EXPECT_EQ(Run("\n.hook block\n.rec in\n.end\n.hook switch\n.case 1\n.rec one\n.case 2\n.rec two\n.end"),
            (std::vector<std::string>{"hook()", "rec(in)", "hook()", "rec(two)"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"t[2] t", "t[5] t"}));
  records().clear();
  EXPECT_EQ(Run(".loop\n.hook block\n.break\n.end\n.rec never\n.end\n.rec out"),
            (std::vector<std::string>{"hook()", "rec(out)"}));
}

TEST_F(Compiler, CommandsReadTheFollowingLines) {
  std::string raw;
  std::vector<std::string> items;
  hook().compile = [&](ScriptCommand::Context& context, const ScriptCommand::Arg& words) {
    if (words.at(0) == "text") context.ReadText(raw);
    else context.ReadLines(items);
  };
  EXPECT_EQ(Run(".hook text\n  one\n\n;c\n#l\n.rec after\n.hook lines\na\n\n; c\n#x\n?y\n .rec z\nlast"),
            (std::vector<std::string>{"rec(after)", "rec(z)", "(last)"}));
  EXPECT_EQ(raw, "one\n\n;c\n#l\n");
  EXPECT_EQ(items, (std::vector<std::string>{"a", "#x", "?y"}));
}
