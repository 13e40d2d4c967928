// Runs every test in a fresh temporary working directory, so files the engine
// writes relative to the current directory (ERROR.txt, saves) never reach the
// source tree and never leak from one test into the next. The environment is
// put back after each test too: a suite's tests share one process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

class WorkDirPerTest : public testing::EmptyTestEventListener {
public:
  void OnTestStart(const testing::TestInfo&) override {
    environment_.clear();
    for (char** entry = environ; *entry; ++entry) environment_.emplace_back(*entry);
    char buf[4096];
    previous_ = getcwd(buf, sizeof buf) ? buf : "/";
    dir_ = std::make_unique<test::TempDir>();
    if (chdir(dir_->path().c_str()) != 0) std::abort();
  }
  void OnTestEnd(const testing::TestInfo&) override {
    if (chdir(previous_.c_str()) != 0) std::abort();
    dir_.reset();
    clearenv();
    for (const std::string& entry : environment_) {
      const size_t equals = entry.find('=');
      setenv(entry.substr(0, equals).c_str(), equals == std::string::npos ? "" : entry.c_str() + equals + 1, 1);
    }
  }

private:
  std::string previous_;
  std::vector<std::string> environment_;
  std::unique_ptr<test::TempDir> dir_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new WorkDirPerTest);
  return RUN_ALL_TESTS();
}
