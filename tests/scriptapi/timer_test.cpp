// "Timer" on the settable clock, and the class binding it goes through.
#include "tests/scriptapi/api_fixture.h"

namespace {

using apitest::ApiTest;

TEST_F(ApiTest, TimerCountsAcrossTheClocksWrap) {
  struct Case {
    uint32_t start;
    uint32_t elapsed;
    int32_t reads;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1000, 250, 250},
      {0xFFFFFF00u, 0x200, 0x200},       // the clock wraps between the readings
      {5, 0x80000000u, INT32_MIN},       // 2^31 ms reads negative
      {5, 0xFFFFFFFFu, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    clock.Set(c.start);
    Run("::t <- Timer();");
    clock.Advance(c.elapsed);
    EXPECT_EQ(RunInt("return t.Get();"), c.reads);
  }
  // 2^32 ms after the start it reads 0 again.
  clock.Set(7);
  Run("::t <- Timer();");
  clock.Advance(0xFFFFFFFFu);
  clock.Advance(1);
  EXPECT_EQ(RunInt("return t.Get();"), 0);
}

TEST_F(ApiTest, TimerResetRestartsAndGivesNothing) {
  clock.Set(100);
  Run("::t <- Timer(1, \"ignored\");");
  clock.Advance(40);
  EXPECT_EQ(RunString("return typeof t.Reset();"), "null");
  clock.Advance(15);
  EXPECT_EQ(RunInt("return t.Get();"), 15);
}

TEST_F(ApiTest, TimerMethodsCheckTheirCallers) {
  struct Case {
    const char* code;
    const char* error;
  };
  const Case cases[] = {
      {"local t = Timer(); t.Get(1);", "wrong number of parameters"},
      {"local t = Timer(); t.Reset(1);", "wrong number of parameters"},
      {"Timer.Get();", "parameter 0 has an invalid type 'table' ; expected: 'instance'"},  // called through the class, 'this' is the caller's
      // A derived class that skips the bound constructor holds no Timer.
      {"class T2 extends Timer { constructor() {} } T2().Get();", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    last_error = "(ran)";
    Run(c.code);
    sq_pop(vm(), 1);
    if (c.error) {
      EXPECT_EQ(last_error, c.error);
    }
    else EXPECT_NE(last_error, "(ran)");
  }
  // Through another name, a method is still the one it was registered as.
  clock.Set(0);
  Run("class T3 extends Timer { constructor() { Timer.constructor.call(this); } } ::t <- T3(); ::g <- t.Get;");
  clock.Advance(9);
  EXPECT_EQ(RunInt("return g.call(t);"), 9);
}

}  // namespace
