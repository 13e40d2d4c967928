// Story text: tags, conditions, blocks and their serials.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storyscript/script_compiler.h"
#include "tests/storyscript/runner.h"

using namespace storytest;

namespace {

class StoryText : public testing::Test {
protected:
  void SetUp() override {
    reset_test_commands();
    // The variable f is bound to host cell 10, which the tests set to drive conditions and loops.
    host.Var("f", 10);
  }
  // Each execution as "name(piece|piece)" and, with serials, "name#serial(...)".
  std::vector<std::string> Run(const std::string& source, bool serials = false) {
    // Records are cleared so only executions of this source are returned.
    records().clear();
    ScriptCode code;
    compile_script(host, code, "t", source);
    TestState state(host, std::make_shared<ScriptCode>(std::move(code)));
    run_to_end(state);
    std::vector<std::string> out;
    for (const Record& r : records()) {
      std::string s = r.command;
      if (serials) s += "#" + std::to_string(r.number("serial"));
      s += "(";
      // The first piece follows "(" directly, later ones get a "|", and a command with no pieces
      // prints as "name()". Plain text has an empty command name.
      for (const std::string& w : r.words()) s += (s.back() == '(' ? "" : "|") + w;
      out.push_back(s + ")");
    }
    return out;
  }
  FakeHost host;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(StoryText, TagsSplitTheTextAndAreBracketedByMode) {
  const struct {
    const char* source;
    Lines executed;
  } cases[] = {
      {"Hello [wait] world\nBye",
       {"mode(nobreak|nowait)", "(Hello )", "macro(wait)", "mode()", "( world|Bye)"}},
      {"one\n  two  \nthree", {"(one|two|three)"}},
      {"[x]", {"mode(nobreak|nowait)", "macro(x)", "mode()"}},
      {"a[]b", {"mode(nobreak|nowait)", "(a)", "macro()", "mode()", "(b)"}},
      {"a[b[c]d", {"mode(nobreak|nowait)", "(a)", "macro(b[c)", "mode()", "(d)"}},
      {"a]b", {"(a]b)"}},
      {"x\n[p q][r]y\nz", {"mode(nobreak|nowait)", "(x)", "macro(p|q)", "macro(r)", "mode()", "(y|z)"}},
      // An unclosed '[' is text to the end of its line.
      {"ab[cd\nef", {"(ab[cd|ef)"}},
      {"[t]ab[cd", {"mode(nobreak|nowait)", "macro(t)", "mode()", "(ab[cd)"}},
      // Trail bytes 0x5B ('[') and 0x5D (']') inside double-byte characters.
      {"ゼゾ", {"(ゼゾ)"}},
      {"[aゾb]ゼc", {"mode(nobreak|nowait)", "macro(aゾb)", "mode()", "(ゼc)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.source), c.executed) << c.source;
}

TEST_F(StoryText, ATagMayCarryACondition) {
  // f is still 0, so the tag's macro is dropped while its mode brackets and the split text remain.
  EXPECT_EQ(Run("a[face smile if f]b"), (Lines{"mode(nobreak|nowait)", "(a)", "mode()", "(b)"}));
  host.cells[10] = 1;
  EXPECT_EQ(Run("a[face smile if f]b"),
            (Lines{"mode(nobreak|nowait)", "(a)", "macro(face|smile)", "mode()", "(b)"}));
}

TEST_F(StoryText, BlocksEndAtEveryOtherLineKindAndCountSerials) {
  // The comment, blank, label and assignment lines each close the open text block, and each block
  // takes the next serial. The .rec command shares serial 4 with the text d that follows it.
  EXPECT_EQ(Run("a\n;c\nb\n\n[x]\n#l\nc\n.rec s\nd\n?f = 1\ne", true),
            (Lines{"#0(a)", "#1(b)", "mode#2(nobreak|nowait)", "macro#2(x)", "mode#2()", "#3(c)",
                   "rec#4(s)", "#4(d)", "#5(e)"}));
}

TEST_F(StoryText, TextAboveALoopIsRepeated) {
  host.cells[10] = 0;
  // f rises to 1 and then 2, so the body runs twice, and each pass emits the text written above
  // .loop.
  EXPECT_EQ(Run("say\n.loop\n?f = f + 1\n.break if f == 2\n.end"), (Lines{"(say)", "(say)"}));
}

// While a block is flushed the line that ended it has been taken already.
TEST_F(StoryText, FlushIsLocatedAtTheLineThatEndedTheBlock) {
  Run("a\nb\n\n.rec z\nc\nd");
  std::vector<std::string> where;
  for (const Record& r : records()) where.push_back(r.command + r.text("where"));
  EXPECT_EQ(where, (Lines{"t[3]", "rec", "t[6]"}));
}
