// What each view command compiles its words to, and the words it rejects.
#include <gtest/gtest.h>

#include <climits>

#include "storyscript/command.h"
#include "tests/support/units.h"
#include "tests/view/view_fakes.h"
#include "view/view_module.h"

using viewtest::compile;
using viewtest::compile_error;

namespace {

// Compiles one statement at a time through the view's registered commands and checks either the
// instruction it emits or the message of the exception a bad statement raises. The view unit is
// started once for the whole suite and ended after it. The fakes keep only non-zero numbers and
// non-empty texts, so a zero and an absent entry read the same through operator[], and only
// carries tells them apart.
class ViewCompile : public testing::Test {
protected:
  static void SetUpTestSuite() { test::start_units({kViewUnit}); }
  static void TearDownTestSuite() { test::end_units(); }

  // The one instruction a statement compiles to.
  static viewtest::Instruction only(const std::string& command, const ScriptCommand::Arg& words) {
    std::vector<viewtest::Instruction> emitted = compile(command, words);
    // A count other than one fails the test. An empty result becomes a default instruction so that
    // the callers' checks still run.
    EXPECT_EQ(emitted.size(), 1u);
    return emitted.empty() ? viewtest::Instruction() : emitted[0];
  }
};

TEST_F(ViewCompile, UpdateTakesNoWords) {
  viewtest::Instruction p = only(".", {});
  EXPECT_TRUE(p.entries.empty());
  EXPECT_EQ(p.bytes, 0u);
  EXPECT_EQ(compile_error(".", {"x"}), "無効なパラメータ");
}

TEST_F(ViewCompile, FadeSeconds) {
  const struct {
    ScriptCommand::Arg words;
    int32_t ms;
  } cases[] = {
      {{}, 500},       {{"2"}, 2000},    {{"1.5"}, 1000},        {{"0.5"}, 500},
      {{"0"}, 500},    {{"-1"}, 500},    {{"x"}, 500},           {{"2", "3"}, 2000},
      {{" 4"}, 4000},  {{"+3"}, 3000},   {{"3000000"}, INT_MAX}, {{"99999999999999"}, INT_MAX},
  };
  // Only whole seconds count, so 1.5 gives 1000 ms. 0, 0.5, negatives and non-numbers fall back to
  // 500 ms. A leading space or plus is accepted, later words are ignored, and 3000000 s, past
  // INT_MAX ms, is clamped.
  for (const auto& c : cases) {
    viewtest::Instruction p = only("fade", c.words);
    EXPECT_EQ(p["time"].number, c.ms) << (c.words.empty() ? "(none)" : c.words[0]);
  }
}

TEST_F(ViewCompile, WipeSortsWordsIntoEdgeTimeAndMask) {
  const struct {
    ScriptCommand::Arg words;
    const char* name;
    int32_t ms;
    bool soft;
  } cases[] = {
      {{"m"}, "m", 500, false},
      {{"m", "2", "fade"}, "m", 2000, true},
      {{"FADE", "m"}, "m", 500, true},
      {{"m", "Fade"}, "m", 500, true},
      {{"a", "b"}, "b", 500, false},
      {{"1", "3", "m"}, "m", 3000, false},
      {{"0", "m"}, "m", 500, false},
      {{"0.5", "m"}, "m", 500, false},
      {{"m", "-1"}, "-1", 500, false},
      {{"m", "9999999"}, "m", INT_MAX, false},
  };
  // A word read as a positive whole number of seconds sets the time, with later ones winning
  // ({"1", "3", "m"} gives 3000). "fade" in any case picks the soft edge. Any other word, "-1"
  // included, becomes the mask name, and the last one is kept.
  for (const auto& c : cases) {
    viewtest::Instruction p = only("wipe", c.words);
    // carries must be checked before operator[] below, because operator[] inserts a missing key.
    EXPECT_EQ(p.carries("fade"), c.soft) << c.words[0];
    EXPECT_EQ(p["name"].text, c.name) << c.words[0];
    EXPECT_EQ(p["time"].number, c.ms) << c.words[0];
    EXPECT_EQ(p["fade"].number, c.soft ? 1 : 0) << c.words[0];
  }
  // Without a mask name every form is rejected, even one that has a time or "fade".
  for (const ScriptCommand::Arg& words : {ScriptCommand::Arg{"2"}, {"fade"}, {}, {"fade", "3"}})
    EXPECT_EQ(compile_error("wipe", words), "マスクの指定が必要") << words.size();
}

TEST_F(ViewCompile, PageIgnoresWordsAndWaitReadsSeconds) {
  EXPECT_TRUE(only("page", {"x", "2"}).entries.empty());
  const struct {
    ScriptCommand::Arg words;
    int32_t ms;
  } cases[] = {
      {{}, 0},          {{"0"}, 0},         {{"0.9"}, 0},       {{"x"}, 0},          {{"3"}, 3000},
      {{"1.5"}, 1000},  {{"2", "3"}, 2000}, {{"-1"}, -1000},    {{"-2"}, -2000},     {{"abc"}, 0},
      {{"5000000"}, INT_MAX}, {{"-5000000"}, INT_MIN},
  };
  // Wait keeps the sign and truncates: -2 gives -2000 and 0.9 gives 0, which leaves no "time"
  // entry at all. 5000000 s clamps to INT_MAX ms and its negative to INT_MIN.
  for (const auto& c : cases) {
    viewtest::Instruction p = only("wait", c.words);
    EXPECT_EQ(p.carries("time"), c.ms != 0);
    EXPECT_EQ(p["time"].number, c.ms) << (c.words.empty() ? "(none)" : c.words[0]);
  }
}

TEST_F(ViewCompile, ShakeOptions) {
  const struct {
    ScriptCommand::Arg words;
    int32_t ax, ay, span;
  } cases[] = {
      {{}, 8, 8, 250},
      {{"short"}, 8, 8, 125},
      {{"long"}, 8, 8, 500},
      {{"once", "long"}, 8, 8, 50},
      {{"long", "once", "short"}, 8, 8, 50},
      {{"short", "short", "short", "short", "short", "short", "short", "short"}, 8, 8, 0},
      {{"honly"}, 8, 0, 250},
      {{"vonly"}, 0, 8, 250},
      {{"big"}, 16, 16, 250},
      {{"small", "small", "big"}, 4, 4, 250},
      {{"small", "small", "small", "small"}, 0, 0, 250},
  };
  // Each "short" halves the 250 ms span and each "long" doubles it, while "once" sets 50 ms in any
  // order; eight halvings take 250 to 0. "big" doubles and "small" halves both amplitudes from 8,
  // so small, small, big gives 4 and four smalls give 0. honly and vonly zero the other axis.
  for (const auto& c : cases) {
    viewtest::Instruction p = only("shake", c.words);
    EXPECT_EQ(p["ax"].number, c.ax) << c.words.size();
    EXPECT_EQ(p["ay"].number, c.ay) << c.words.size();
    EXPECT_EQ(p["span"].number, c.span) << c.words.size();
  }
  // Doubling stops at the 32-bit limit.
  ScriptCommand::Arg many(40, "long");
  EXPECT_EQ(only("shake", many)["span"].number, INT_MAX);
  ScriptCommand::Arg huge(40, "big");
  EXPECT_EQ(only("shake", huge)["ax"].number, INT_MAX);
  // Options match case-sensitively, and an empty word is rejected too.
  for (const char* bad : {"Big", "ONCE", "fast", ""})
    EXPECT_EQ(compile_error("shake", {bad}), "不正なオプション") << bad;
}

TEST_F(ViewCompile, FlashCountAndColour) {
  const struct {
    ScriptCommand::Arg words;
    int32_t count, colour;
  } cases[] = {
      {{}, 1, 0xFFFFFF},          {{"3", "赤"}, 3, 0xFF0000},  {{"2x"}, 2, 0xFFFFFF},
      {{"0"}, 0, 0xFFFFFF},       {{"青", "緑"}, 1, 0x00FF00}, {{"white"}, 1, 0xFFFFFF},
      {{"白"}, 1, 0xFFFFFF},       {{"黄"}, 1, 0xFFFF00},      {{"紫", "5", "2"}, 2, 0xFF00FF},
      {{"水"}, 1, 0x00FFFF},       {{"99999999999"}, INT_MAX, 0xFFFFFF},
  };
  // The count comes from the leading digits of the last numeric word, so "2x" gives 2 and {"紫",
  // "5", "2"} gives 2; it clamps at INT_MAX. With no number the count is 1 and the colour
  // 0xFFFFFF.
  for (const auto& c : cases) {
    viewtest::Instruction p = only("flash", c.words);
    EXPECT_EQ(p["count"].number, c.count) << c.words.size();
    EXPECT_EQ(p["color"].number, c.colour) << c.words.size();
  }
  // A differently cased name, a full-width digit, a negative count, an unlisted word and a word
  // that only begins with an accepted name are all rejected.
  for (const char* bad : {"White", "１", "red", "-1", "赤い"})
    EXPECT_EQ(compile_error("flash", {bad}), "不正なオプション") << bad;
}

}  // namespace
