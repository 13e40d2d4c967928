// Runs every test in a fresh temporary working directory, so files the engine
// writes relative to the current directory (ERROR.txt, saves) never reach the
// source tree and never leak from one test into the next.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

class WorkDirPerTest : public testing::EmptyTestEventListener {
public:
  void OnTestStart(const testing::TestInfo&) override {
    char buf[4096];
    previous_ = getcwd(buf, sizeof buf) ? buf : "/";
    dir_ = std::make_unique<test::TempDir>();
    if (chdir(dir_->path().c_str()) != 0) std::abort();
  }
  void OnTestEnd(const testing::TestInfo&) override {
    if (chdir(previous_.c_str()) != 0) std::abort();
    dir_.reset();
  }

private:
  std::string previous_;
  std::unique_ptr<test::TempDir> dir_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new WorkDirPerTest);
  return RUN_ALL_TESTS();
}
