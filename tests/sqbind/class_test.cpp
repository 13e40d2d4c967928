// Engine classes bound as script classes: dispatch by name, type tags,
// ownership of the engine object by the instance.
#include <gtest/gtest.h>

#include "sqbind/squat_class.h"
#include "tests/support/units.h"
#include "tests/support/vm_fixture.h"

namespace {

using sqbindtest::VmTest;

// Counts constructions and destructions, so tests can check one engine object per instance, freed
// once.
struct Counted {
  static int made, deleted;
  Counted() { ++made; }
  ~Counted() { ++deleted; }
  int32_t value = 0;
};
int Counted::made = 0, Counted::deleted = 0;

// A second bound class with its own type tag. touched counts only the calls that reach other_get.
struct Other {
  static int touched;
  int32_t value = 100;
};
int Other::touched = 0;

using CountedClass = SquatClass<Counted>;
using OtherClass = SquatClass<Other>;

// Slot 1 holds the instance, so slot 2 is the first script argument, with 0 as default. A nonzero
// return fails the construction.
int counted_constructor(Counted& c, CountedClass::Param& p) {
  c.value = p.GetInt(2, 0);
  // A negative start value makes the construction fail.
  return c.value < 0 ? -1 : 0;
}
// Pushes nothing and returns 0, so the script sees null.
int counted_add(Counted& c, CountedClass::Param& p) {
  c.value += p.GetInt(2, 0);
  return 0;
}
// Returning 1 makes the pushed integer the method's result.
int counted_get(Counted& c, CountedClass::Param& p) {
  sq_pushinteger(p.vm, c.value);
  return 1;
}
int other_constructor(Other&, OtherClass::Param&) { return 0; }
int other_get(Other& o, OtherClass::Param& p) {
  ++Other::touched;
  sq_pushinteger(p.vm, o.value);
  return 1;
}

class ClassTest : public VmTest {
protected:
  // The counters are static, so they are reset before each test.
  void SetUp() override {
    VmTest::SetUp();
    Counted::made = Counted::deleted = 0;
    Other::touched = 0;
    // The first binder sits in its own block, so top_after_ is measured after it is gone; the
    // second binder lasts until SetUp ends.
    top_before_ = sq_gettop(vm());
    {
      CountedClass::Binder binder(vm(), "Counter");
      // No type mask on the constructor, so a missing or negative argument reaches
      // counted_constructor. "xi" means an instance, then an integer.
      binder.Method("constructor", counted_constructor, nullptr, SQ_MATCHTYPEMASKSTRING);
      binder.Method("Add", counted_add, "xi", SQ_MATCHTYPEMASKSTRING);
      binder.Method("Get", counted_get, "x", SQ_MATCHTYPEMASKSTRING);
    }
    top_after_ = sq_gettop(vm());
    OtherClass::Binder binder(vm(), "Other");
    binder.Method("constructor", other_constructor, nullptr, SQ_MATCHTYPEMASKSTRING);
    binder.Method("Get", other_get, "x", SQ_MATCHTYPEMASKSTRING);
  }
  SQInteger top_before_ = 0, top_after_ = 0;
};

TEST_F(ClassTest, BindingLeavesTheStackAsItWas) { EXPECT_EQ(top_after_, top_before_); }

TEST_F(ClassTest, MethodsReachTheInstancesOwnObject) {
  // Worked: a is 5+2 = 7 and b is 1+10 = 11, so 7*100 + 11 = 711.
  EXPECT_EQ(RunInt("local a = Counter(5), b = Counter(1); a.Add(2); b.Add(10); return a.Get() * 100 + b.Get();"),
            711);
  // Methods taken off the instance and called with an explicit this still reach c's object: 3+4 =
  // 7. Three instances in all, each freed once the scripts end.
  EXPECT_EQ(RunInt("local c = Counter(3); local f = c.Get; local g = c.Add; g.call(c, 4); return f.call(c);"), 7)
      << "a closure keeps the name it was registered under";
  EXPECT_EQ(Counted::made, 3);
  EXPECT_EQ(Counted::deleted, 3);
}

TEST_F(ClassTest, AScriptSubclassUsesTheBaseMethods) {
  Run(
      "class Sub extends Counter {\n"
      "  function Twice() { Add(Get()); return Get(); }\n"
      "}\n"
      "class Doubled extends Sub {\n"
      "  constructor(n) { Counter.constructor.call(this, n * 2); }\n"
      "}\n"
      "class Bare extends Counter { constructor() {} }\n");
  // Sub(4) runs Counter's constructor, and Twice doubles 4 to 8. Doubled passes 8 by hand, giving
  // 16. Bare makes no object, so only two are counted.
  EXPECT_EQ(RunInt("return Sub(4).Twice();"), 8) << "the inherited constructor";
  EXPECT_EQ(RunInt("return Doubled(4).Twice();"), 16) << "the base constructor called by hand";
  EXPECT_EQ(RunString("try { Bare().Get(); } catch (e) { return \"failed\"; } return \"ran\";"), "failed")
      << "no base constructor ran, so there is no object";
  EXPECT_EQ(Counted::made, 2);
  EXPECT_EQ(Counted::deleted, 2);
}

TEST_F(ClassTest, TheReleaseHookRunsOncePerObject) {
  // keep is a global and stays referenced. t is dropped, and the array's two instances go when the
  // script's locals do, so three are freed.
  Run("keep <- Counter(1); local t = Counter(2); t = null; local u = [Counter(3), Counter(4)];");
  EXPECT_EQ(Counted::made, 4);
  EXPECT_EQ(Counted::deleted, 3) << "only the one still referenced is alive";
  // Closing the VM frees the last one. The units are restarted so TearDown has something to end.
  test::end_units();
  EXPECT_EQ(Counted::deleted, 4) << "closing the VM releases the rest";
  test::start_units(Units());  // for TearDown
}

TEST_F(ClassTest, AnotherClassesInstanceFailsTheTypeTag) {
  // Counter.Get on an Other instance fails its type tag check.
  EXPECT_EQ(RunString("local o = Other(); local c = Counter(1);\n"
                      "try { Counter.Get.call(o); } catch (e) { return e; } return \"ran\";"),
            "invalid type tag");
  // The catch returns before o.Get runs, so this script does not touch Other.
  EXPECT_EQ(RunString("local o = Other();\n"
                      "try { Counter.constructor.call(o, 9); } catch (e) { return \"failed\"; }\n"
                      "return o.Get().tostring();"),
            "failed")
      << "a constructor of another class neither replaces nor reads the object";
  // o keeps its own object (value 100), and this is the only call that reaches other_get.
  // Counted::made stays 1 because only Counter(1) built one.
  EXPECT_EQ(RunInt("local o = Other(); try { Counter.constructor.call(o, 9); } catch (e) {} return o.Get();"),
            100);
  EXPECT_EQ(Other::touched, 1);
  EXPECT_EQ(Counted::made, 1);
  // Called through the class, a method sees the caller's 'this' (here the root table).
  EXPECT_EQ(RunString("try { Counter.Get(); } catch (e) { return e; } return \"ran\";"),
            "parameter 0 has an invalid type 'table' ; expected: 'instance'");
}

TEST_F(ClassTest, AFailedConstructorFreesItsObjectOnce) {
  // A constructor returning -1: the object it made is freed exactly once.
  EXPECT_EQ(RunString("try { local c = Counter(-1); } catch (e) { return \"failed\"; } return \"made\";"),
            "failed");
  EXPECT_EQ(Counted::made, 1);
  EXPECT_EQ(Counted::deleted, 1);
}

TEST_F(ClassTest, AConstructorRunAgainReplacesTheObject) {
  // Running the constructor on a live instance builds a new object and frees the old, so 2 are
  // made and 2 freed.
  EXPECT_EQ(RunInt("local c = Counter(1); c.constructor(8); return c.Get();"), 8);
  EXPECT_EQ(Counted::made, 2);
  EXPECT_EQ(Counted::deleted, 2);
}

// A null user pointer is accepted and the hook still returns 1.
TEST(ReleaseHook, NullDeletesNothing) { EXPECT_EQ(release_hook<Counted>(nullptr, 0), 1); }

}  // namespace
