// Tests of the script API run on a freshly set-up API each, over the stage's
// fakes (shell, hooks, clock) and a small story-script host.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqbind/squat.h"
#include "sqbind/system_command.h"
#include "tests/stage/stage_fakes.h"
#include "tests/support/fake_host.h"
#include "tests/support/log_lines.h"

namespace apitest {

// The shell as the story commands see it: a restore flag and the running
// instances of the fake host.
class FakeRunner : public SystemHost {
public:
  explicit FakeRunner(storytest::FakeHost& host) : host_(host) {}
  bool InRestore() override { return restoring; }
  std::shared_ptr<void> Hold(const ScriptCommand::Instance* instance) override;
  bool Running(const ScriptCommand::Instance* instance) override { return Hold(instance) != nullptr; }
  bool restoring = false;

private:
  storytest::FakeHost& host_;
};

class ApiTest : public stagetest::StageTest {
protected:
  void SetUp() override;
  void TearDown() override;

  HSQUIRRELVM vm();
  // Compiles and runs code with the root table as this; the result stays on
  // the stack (null when the code failed, the error text in last_error).
  void Run(const std::string& code);
  int32_t RunInt(const std::string& code);
  std::string RunString(const std::string& code);
  // Runs the story script "start" to its end.
  void RunStory(const std::string& source);

  static std::vector<std::string> log() { return test::logged_messages(); }

  storytest::FakeHost host;
  FakeRunner runner{host};
  std::string last_error;
};

}  // namespace apitest
