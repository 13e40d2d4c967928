// Motion actions: easing, arc and swing by the clock, the hand-over between
// actions, zero-delay chains, the wrap of the tick counter, orders, and a
// script hook that finishes all actions from inside an assignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "stage/stage_module.h"
#include "tests/stage/stage_fakes.h"

using namespace stagetest;

namespace {

// Only delay, offset and accel are set; every other field keeps its default.
Action move(int32_t delay, int32_t mx, int32_t my = 0, int32_t accel = 1) {
  Action a;
  a.delay = delay, a.mx = mx, a.my = my, a.accel = accel;
  return a;
}

// Assigns a name and a place in the order, FRONT by default.
Action named(const std::string& name, int32_t order = Action::FRONT) {
  Action a;
  a.name = name, a.order = order;
  return a;
}

class Motion : public StageTest {
protected:
  ImagePort& port(int n) { return the_stage().Slot(n); }
  void Queue(int n, std::initializer_list<Action> actions) {
    for (const Action& a : actions) the_stage().Queue(n, a);
  }
  std::pair<int32_t, int32_t> At(int n) { return {port(n).x, port(n).y}; }
};

using XY = std::pair<int32_t, int32_t>;

}  // namespace

// Accel 1 and 7 are linear (r = 0.25: 10 + 100 = 110, 20 - 50 = -30). Accel 2 expects r squared
// (0.0625: 35, and 7.5 cut to 7). Accel 3 expects 1 - (1 - r) squared (0.4375: 185). Accel 0 fits
// (1 - cos(pi r)) / 2 (about 0.146: 68).
TEST_F(Motion, EasingCurvesByAccel) {
  // From (10, 20) by (400, -200) over 1000 ms.
  const struct {
    int32_t accel;
    XY at[3];  // at r = 0.25, 0.5, 0.75
  } cases[] = {
      {0, {{68, -9}, {210, -80}, {351, -150}}},
      {1, {{110, -30}, {210, -80}, {310, -130}}},
      {2, {{35, 7}, {110, -30}, {235, -92}}},
      {3, {{185, -67}, {310, -130}, {385, -167}}},
      {7, {{110, -30}, {210, -80}, {310, -130}}},
  };
  for (const auto& c : cases) {
    // Reset on each pass, since the previous case's FinishActions left the base at the target
    // (410, -180).
    port(2).base_x = 10, port(2).base_y = 20;
    // The action starts at the commit's tick, so the steps fall 250, 500 and 750 ms into it.
    clock.Set(1000);
    Queue(2, {move(1000, 400, -200, c.accel)});
    EXPECT_TRUE(the_stage().Commit());
    for (int i = 0; i < 3; ++i) {
      clock.Set(1000 + 250 * uint32_t(i + 1));
      EXPECT_TRUE(the_stage().StepActions());
      EXPECT_EQ(At(2), c.at[i]) << "accel " << c.accel << " r " << 0.25 * (i + 1);
    }
    the_stage().FinishActions();
    EXPECT_EQ(At(2), XY(410, -180));
  }
}

// The hop peaks at mid-time with its full sx and sy. At a quarter it reaches sin(pi/4) of them,
// 6.36 and -35.36, cut to 6 and -35. The swing is one sine period, +30 at a quarter. Moving -3
// halfway gives -1.5, cut to -1.
TEST_F(Motion, ArcSwingAndTruncationTowardZero) {
  Action hop = move(100, 0);
  hop.sy = -50, hop.sx = 9;
  Action swing = move(100, 0);
  swing.swing = 30;
  Action left = move(100, -3);
  const struct {
    const char* label;
    Action action;
    uint32_t t;
    XY at;
  } cases[] = {
      {"hop at mid-time", hop, 50, {9, -50}},
      {"hop on the way", hop, 25, {6, -35}},
      {"swing at a quarter", swing, 25, {30, 0}},
      {"swing at three quarters", swing, 75, {-30, 0}},
      {"toward zero", left, 50, {-1, 0}},
  };
  for (const auto& c : cases) {
    clock.Set(0);
    Queue(2, {c.action});
    the_stage().Commit();
    clock.Set(c.t);
    the_stage().StepActions();
    EXPECT_EQ(At(2), c.at) << c.label;
    the_stage().FinishActions();
    EXPECT_EQ(At(2), XY(port(2).base_x, port(2).base_y)) << c.label;
    // The "toward zero" case moves the base, so each case is put back at the origin.
    port(2).base_x = port(2).base_y = 0;
  }
}

TEST_F(Motion, AnActionEndsOnItsTargetAndTheNextShowsItsStartInTheSameStep) {
  port(3).base_x = 10;
  Action second = move(200, 50);
  second.sy = -40, second.swing = 20;
  Queue(3, {move(100, 100), second});
  clock.Set(500);
  EXPECT_TRUE(the_stage().Commit());
  EXPECT_TRUE(the_stage().AnyRunning());
  // This is 130 ms after the start of a 100 ms move; the 30 ms left over are not carried into the
  // second action.
  clock.Set(630);  // past the first: the second starts now, at elapsed 0
  EXPECT_TRUE(the_stage().StepActions());
  EXPECT_EQ(port(3).base_x, 110);
  EXPECT_EQ(At(3), XY(110, 0));
  clock.Set(730);
  EXPECT_TRUE(the_stage().StepActions());
  // Halfway through the 200 ms move: x = 110 + 25, the arc is at its full -40, and the swing is at
  // sin(pi) = 0.
  EXPECT_EQ(At(3), XY(135, -40));
  clock.Set(830);
  EXPECT_FALSE(the_stage().StepActions());
  EXPECT_EQ(At(3), XY(160, 0));
  EXPECT_FALSE(the_stage().AnyRunning());
}

TEST_F(Motion, ZeroDelayChainsApplyInOneCommit) {
  set_order({4});
  port(4).name = "x";
  Action to = move(0, 300, 40);
  to.absolute = true;
  Action dir;
  dir.dir = "/night";
  Queue(2, {move(0, 5), dir, named("a"), move(0, 7, 1), to, named("b", Action::BACK)});
  Queue(4, {move(0, 1)});
  // False: every action has zero delay, so the whole chain applies in this commit and nothing is
  // left running.
  EXPECT_FALSE(the_stage().Commit());
  // The absolute move replaces the sum of the relative ones, (5 + 7, 1), with (300, 40).
  EXPECT_EQ(At(2), XY(300, 40));
  EXPECT_EQ(port(2).name, "b");
  EXPECT_EQ(port(2).dir, "/night");
  EXPECT_EQ(the_stage().Order(), (std::vector<int>{2, 4}));
  // Slot 4's name was set directly, so only the two names assigned through actions reach the hook.
  EXPECT_EQ(hooks.assigned, (std::vector<std::string>{"a", "b"}));
  // An idle slot does not look at its queue when stepped.
  Queue(2, {move(100, 10)});
  EXPECT_FALSE(the_stage().StepActions());
  EXPECT_EQ(the_stage().Queued(2).size(), 1u);
}

TEST_F(Motion, ElapsedTimeIsRightAcrossTheWrapOfTheTickCounter) {
  // Six ticks before the wrap. At tick 5 the elapsed time is 6 + 5 = 11 ms (x = 11); at tick 95 it
  // is 101 ms, past the end.
  clock.Set(4294967290u);
  Queue(2, {move(100, 100)});
  the_stage().Commit();
  clock.Set(5);
  EXPECT_TRUE(the_stage().StepActions());
  EXPECT_EQ(At(2), XY(11, 0));
  clock.Set(95);
  EXPECT_FALSE(the_stage().StepActions());
  EXPECT_EQ(At(2), XY(100, 0));
}

TEST_F(Motion, NegativeDelaysStartAndEndAtTheFirstStep) {
  Queue(2, {move(-5, 40)});
  EXPECT_TRUE(the_stage().Commit());
  EXPECT_FALSE(the_stage().StepActions());
  EXPECT_EQ(At(2), XY(40, 0));
}

TEST_F(Motion, CommitEndsARunningActionAndAdoptsThePendingOrderFirst) {
  port(2).name = "a", port(3).name = "b";
  set_order({2});
  Queue(2, {move(100, 60)});
  the_stage().Commit();
  list_next({2, 3, 2});
  Queue(3, {named("", Action::BACK)});
  // The commit first ends the running move, putting base_x at its target 60. It then adopts the
  // pending list {2, 3, 2} before the queued order action acts on it.
  EXPECT_FALSE(the_stage().Commit());
  EXPECT_EQ(port(2).base_x, 60);
  // "back" on slot 3 acts on the adopted list; slot 2's duplicates stay.
  EXPECT_EQ(the_stage().Order(), (std::vector<int>{3, 2, 2}));
  EXPECT_TRUE(the_stage().PendingOrder().empty());
  Queue(2, {named("", Action::FRONT)});
  the_stage().Commit();
  EXPECT_EQ(the_stage().Order(), (std::vector<int>{3, 2}));
  // Front and back leave slots 0 and 1 out of the list; clear on them empties all.
  the_stage().SetFilter(1, 2);
  Queue(1, {named("", Action::FRONT), named("", Action::BACK)});
  the_stage().Commit();
  EXPECT_EQ(the_stage().Order().size(), 2u);
  Queue(1, {named("", Action::CLEAR)});
  the_stage().Commit();
  // CLEAR also empties slot 2's name and resets the filter's add value.
  EXPECT_TRUE(the_stage().Order().empty());
  EXPECT_EQ(port(2).name, "");
  EXPECT_EQ(the_stage().Filter().add, 0);
}

TEST_F(Motion, ASubFolderBeforeABackgroundNameIsLostOneAfterItStays) {
  Action dir;
  dir.dir = "/sub";
  Action home;
  home.dir = "/";
  // Slot 1's first sub folder is lost to the background name after it; the one queued after the
  // name stays.
  Queue(1, {dir, named("B1"), dir});
  Queue(2, {dir});
  the_stage().FinishActions();
  EXPECT_EQ(port(1).dir, "/sub");
  EXPECT_EQ(port(2).dir, "/sub");
  Queue(1, {dir, named("B2")});
  Queue(2, {home});
  the_stage().FinishActions();
  // The folder queued before B2 is lost again, and "/" on slot 2 comes back as the empty home
  // folder.
  EXPECT_EQ(port(1).dir, "");
  EXPECT_EQ(port(2).dir, "");
}

// The script's "OnImageAssign" finishes every action: each queued action must
// still apply exactly once, and the whole must end.
TEST_F(Motion, AHookThatFinishesAllActionsFromInsideAnAssignment) {
  // Runs the same queues once plainly and once with a hook that calls FinishActions from inside
  // each assignment; depth stops the nesting after 50 levels.
  auto run = [&](bool reenter) {
    // Each run on a fresh stage: the fixture's units started again.
    TearDown();
    SetUp();
    hooks.assigned.clear();
    int depth = 0;
    hooks.on_assign = [&](const std::string&) {
      if (!reenter || depth > 50) return;
      ++depth;
      the_stage().FinishActions();
      --depth;
    };
    Queue(2, {named("a"), move(0, 50), named("b"), move(100, 30), move(0, 4)});
    Queue(3, {move(0, 7), named("c"), move(200, -9)});
    Queue(1, {named("Bg")});
    the_stage().Commit();
    the_stage().FinishActions();
    // Nesting changes the order in which slots are assigned, and with it the
    // drawing order, but not what each action does.
    std::vector<int32_t> state;
    // Base and shown x of every slot, then the sorted order list. Nesting may change the drawing
    // order but not each slot's position or membership.
    for (int n = 0; n < kImagePorts; ++n) state.insert(state.end(), {port(n).base_x, port(n).x});
    std::vector<int> listed = the_stage().Order();
    std::sort(listed.begin(), listed.end());
    state.insert(state.end(), listed.begin(), listed.end());
    return std::make_pair(state, hooks.assigned);
  };
  const auto plain = run(false);
  const auto reentered = run(true);
  EXPECT_EQ(reentered.first, plain.first);
  // Nesting may also reorder the hook calls, so both lists are compared sorted; each name must
  // still come exactly once.
  std::vector<std::string> once = plain.second;
  std::vector<std::string> again = reentered.second;
  std::sort(once.begin(), once.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, once);
  EXPECT_EQ(once, (std::vector<std::string>{"Bg", "a", "b", "c"}));
}

TEST_F(Motion, PositionsSaturateInsteadOfOverflowing) {
  // Starting 10 from each limit and moving by the limits passes them already halfway; both the
  // step and the finish must clamp to kMax and kMin.
  const int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
  port(2).base_x = kMax - 10, port(2).base_y = kMin + 10;
  Queue(2, {move(100, kMax, kMin)});
  the_stage().Commit();
  clock.Set(50);
  the_stage().StepActions();
  EXPECT_EQ(At(2), XY(kMax, kMin));
  the_stage().FinishActions();
  EXPECT_EQ(At(2), XY(kMax, kMin));
  Action to = move(0, kMin, kMax);
  to.absolute = true;
  Queue(2, {to});
  the_stage().FinishActions();
  port(2).name = "a";
  set_order({2});
  Compose();  // drawn far off the screen without overflow
}
