// smart_ptr: empty dereference, sharing and deletion.
#include "foundation/smart_ptr.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "foundation/protect.h"
#include "tests/support/temp_dir.h"

namespace {

// Counts its own destructions through the caller's int, so the test sees when and how often the
// pointee is deleted.
struct Base {
  explicit Base(int* deaths) : deaths(deaths) {}
  virtual ~Base() { ++*deaths; }
  int* deaths;
};

struct Derived : Base {
  Derived(int* deaths, int* derived_deaths) : Base(deaths), derived_deaths(derived_deaths) {}
  // Bumps its own counter before ~Base bumps the base one, so both counts show the whole object
  // was destroyed.
  ~Derived() override { ++*derived_deaths; }
  int* derived_deaths;
};

// Runs f and returns the message of a std::logic_error it throws, or "nothing thrown". Any other
// exception type passes through.
std::string logic_text(void (*f)()) {
  try {
    f();
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "nothing thrown";
}

}  // namespace

// Each dereference form has its own number in the message: 97 for non-const ->, 98 for non-const
// *, 99 for const -> and 100 for const *.
TEST(SmartPtr, EmptyDereferenceRaisesItsLogicalError) {
  EXPECT_EQ(logic_text([] { smart_ptr<std::string> p(nullptr); (void)p->size(); }),
            "logical error: operator smart_ptr<X>::->[97]");
  EXPECT_EQ(logic_text([] { const smart_ptr<std::string> p; (void)p->size(); }),
            "logical error: operator smart_ptr<X>::->[99]");
  EXPECT_EQ(logic_text([] { smart_ptr<std::string> p; (void)*p; }),
            "logical error: operator smart_ptr<X>::*[98]");
  EXPECT_EQ(logic_text([] { const smart_ptr<std::string> p; (void)*p; }),
            "logical error: operator smart_ptr<X>::*[100]");
  // The last error is also written to ERROR.txt, with a CR LF line end.
  EXPECT_NE(test::read_file("ERROR.txt").find("operator smart_ptr<X>::*[100]\r\n"), std::string::npos);
}

// get on an empty pointer returns null without raising, unlike -> and *, and writes nothing to
// ERROR.txt.
TEST(SmartPtr, GetOnEmptyIsNullAndLogsNothing) {
  smart_ptr<int> p;
  EXPECT_EQ(p.get(), nullptr);
  EXPECT_TRUE(p.empty());
  EXPECT_EQ(test::read_file("ERROR.txt"), "");
}

TEST(SmartPtr, SharingAndAssignmentCountsAndDeletesOnce) {
  int deaths_a = 0, deaths_b = 0;
  {
    smart_ptr<Base> a(new Base(&deaths_a));
    smart_ptr<Base> a2 = a;
    EXPECT_EQ(a.use_count(), 2);
    // Assigning from the same control object, or from itself, must keep the count at 2 and must
    // not free the Base.
    a = a2;  // same control object
    a = a;   // self
    EXPECT_EQ(a.use_count(), 2);
    smart_ptr<Base> b(new Base(&deaths_b));
    // b's only reference is replaced, so its Base is deleted at once. A is now held by a, a2 and
    // b, a count of 3.
    b = a;  // last reference of B dropped, A kept
    EXPECT_EQ(deaths_b, 1);
    EXPECT_EQ(deaths_a, 0);
    EXPECT_EQ(a.use_count(), 3);
    a.reset();
    a2.reset();
    // b still holds A after both resets, so A lives until b goes out of scope.
    EXPECT_EQ(deaths_a, 0);
  }
  EXPECT_EQ(deaths_a, 1);
  EXPECT_EQ(deaths_b, 1);
}

TEST(SmartPtr, DeletesThroughTheVirtualDestructor) {
  int base_deaths = 0, derived_deaths = 0;
  { smart_ptr<Base> p(new Derived(&base_deaths, &derived_deaths)); }
  EXPECT_EQ(derived_deaths, 1);
  EXPECT_EQ(base_deaths, 1);
}

TEST(Protect, DerivedClassesCannotBeCopied) {
  // Deriving from copy_protect____::protect removes copy construction and copy assignment but
  // keeps default construction.
  struct Owned : copy_protect____::protect {};
  static_assert(!std::is_copy_constructible_v<Owned>);
  static_assert(!std::is_copy_assignable_v<Owned>);
  static_assert(std::is_default_constructible_v<Owned>);
}
