// Helper programs started by run_helper.
#include "foundation/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

namespace {

// The program ignores SIGPIPE and SIGXFSZ for itself; an ignored signal
// stays ignored across exec, and a helper (a shell pipeline in a dialog
// helper, say) expects the defaults.
TEST(RunHelper, AHelperGetsTheDefaultSignalDispositions) {
  const sighandler_t pipe_before = signal(SIGPIPE, SIG_IGN);
  const sighandler_t size_before = signal(SIGXFSZ, SIG_IGN);
  std::string status;
  EXPECT_EQ(run_helper({"cat", "/proc/self/status"}, status), 0);
  signal(SIGPIPE, pipe_before);
  signal(SIGXFSZ, size_before);
  const size_t at = status.find("SigIgn:");
  ASSERT_NE(at, std::string::npos) << status;
  const unsigned long long ignored = std::strtoull(status.c_str() + at + 7, nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE";
  EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << "SIGXFSZ";
}

}  // namespace
