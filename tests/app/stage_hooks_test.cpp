// The stage's image statements against real script hooks: "ImageHook" and
// "OnImageAssign" defined in the system VM, reached exactly as the program
// wires them.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "foundation/error.h"
#include "stage/stage_module.h"
#include "tests/scriptapi/api_fixture.h"

namespace {

class StageHooks : public apitest::ApiTest {
protected:
  static ImagePort& port(int n) { return the_stage().Slot(n); }
  static const std::deque<Action>& queue(int n) { return the_stage().Queued(n); }
  // The names "OnImageAssign" was called with, joined by commas.
  std::string Assigned() {
    return RunString("local s = \"\"; foreach (i, n in ::assigned) s += (i ? \",\" : \"\") + n; return s");
  }
};

constexpr const char* kRecorder = "assigned <- [];\nfunction OnImageAssign(name) { ::assigned.append(name); }\n";

TEST_F(StageHooks, ImageHookRewritesEveryWordOfAStatement) {
  Run(std::string(kRecorder) +
      "function ImageHook(w) { return w == \"hero\" ? \"hero_smile  center\" : w == \"skip\" ? \"\" : w; }");
  RunStory(".img1 hero\n.img2 skip extra left\n");
  ASSERT_EQ(queue(2).size(), 2u);
  EXPECT_EQ(queue(2)[0].name, "hero_smile");
  EXPECT_TRUE(queue(2)[1].absolute);
  ASSERT_EQ(queue(3).size(), 2u);
  EXPECT_EQ(queue(3)[0].name, "extra");
  EXPECT_EQ(queue(3)[1].mx, -160);
  EXPECT_EQ(Assigned(), "");  // nothing is assigned before the stage commits

  the_stage().Commit();
  the_stage().FinishActions();
  EXPECT_EQ(port(2).name, "hero_smile");
  EXPECT_EQ(port(3).name, "extra");
  EXPECT_EQ(Assigned(), "hero_smile,extra");
}

TEST_F(StageHooks, AFailingImageHookCompilesTheWordToNothing) {
  const struct {
    const char* hook;
    size_t lines;  // logged while compiling the two words
  } cases[] = {
      {"", 2},                                                  // no ImageHook at all: one line a word
      {"function ImageHook(w) { throw \"no \" + w; }", 2},       // raised inside the hook
      {"function ImageHook(w) { return w.len(); }", 0},         // not a string
      {"function ImageHook(w, extra) { return w; }", 2},        // wrong parameter count
  };
  for (const auto& c : cases) {
    Run(std::string("if (\"ImageHook\" in getroottable()) delete ::ImageHook;\n") + c.hook);
    ASSERT_EQ(last_error, "") << c.hook;
    const size_t before = log().size();
    RunStory(".img1 hero >\n");
    flush_error_log();  // the second word's line may be a count
    EXPECT_TRUE(queue(2).empty()) << c.hook;
    EXPECT_GE(log().size() - before, c.lines) << c.hook;
    if (c.lines == 0) {
      EXPECT_EQ(log().size(), before) << c.hook;
    }
  }
}

TEST_F(StageHooks, AnAssignHookThatFinishesAllActionsAppliesEachOnce) {
  // ClearImage empties the stage and runs every queue to its end, from
  // inside the assignment that the queue itself is running.
  Run(std::string(kRecorder) +
      "function ImageHook(w) { return w; }\n"
      "function OnImageAssign(name) { ::assigned.append(name); if (name == \"a\") ClearImage(); }");
  RunStory(".img1 a\n.img1 >\n.img1 b\n.img2 c\n");
  the_stage().Commit();
  the_stage().FinishActions();
  EXPECT_EQ(Assigned(), "a,b,c");
  EXPECT_EQ(port(2).name, "b");
  EXPECT_EQ(port(2).base_x, 50);
  EXPECT_EQ(port(3).name, "c");
  const std::vector<int> listed = the_stage().Order();
  EXPECT_EQ(std::count(listed.begin(), listed.end(), 2), 1);
  for (int n = 0; n < kImagePorts; ++n) EXPECT_TRUE(queue(n).empty()) << n;
}

}  // namespace
