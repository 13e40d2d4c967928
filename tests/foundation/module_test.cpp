// ModuleScope: inits in order, exits in reverse, a failed init.
#include "foundation/module.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {
// Log that each module's init and exit lambdas append to, so a test can read back the exact order
// of the calls.
std::string trace;
}

TEST(ModuleScope, InitsInOrderAndExitsInReverse) {
  static const Module table[] = {
      {"a", [] { trace += "+a"; }, [] { trace += "-a"; }},
      {"b", nullptr, [] { trace += "-b"; }},
      {"c", [] { trace += "+c"; }, [] { trace += "-c"; }},
  };
  trace.clear();
  { ModuleScope scope(table); EXPECT_EQ(trace, "+a+c"); }
  // Module b's exit runs even though its init is nullptr: a null init still counts the module as
  // started, and the exits go c, b, a.
  EXPECT_EQ(trace, "+a+c-c-b-a");
}

TEST(ModuleScope, FailingInitTearsDownOnlyWhatStarted) {
  static const Module table[] = {
      {"a", [] { trace += "+a"; }, [] { trace += "-a"; }},
      {"b", [] { throw std::runtime_error("b"); }, [] { trace += "-b"; }},
      {"c", [] { trace += "+c"; }, [] { trace += "-c"; }},
  };
  trace.clear();
  // The throw from b's init leaves the constructor, so the scope never exists and its destructor
  // never runs.
  EXPECT_THROW(ModuleScope scope(table), std::runtime_error);
  // Only a, whose init finished, is torn down: b's exit is skipped because its init threw, and c
  // is never started.
  EXPECT_EQ(trace, "+a-a");
}
