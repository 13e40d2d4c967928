// Tests of the script API run on a freshly set-up API each, over the stage's
// fixture (the shell's window on a recording back end, hooks, clock) and the
// shell's script host reading story scripts from loose/script.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqbind/squat.h"
#include "tests/stage/stage_fakes.h"
#include "tests/support/fake_host.h"
#include "tests/support/log_lines.h"

namespace apitest {

class ApiTest : public stagetest::StageTest {
protected:
  std::vector<Module> Units() const override;
  void TearDown() override;

  HSQUIRRELVM vm();
  // Compiles and runs code with the root table as this; the result stays on
  // the stack (null when the code failed, the error text in last_error).
  void Run(const std::string& code);
  int32_t RunInt(const std::string& code);
  std::string RunString(const std::string& code);
  // Writes loose/script/NAME.txt, where the script host finds it.
  static void WriteScript(const std::string& name, const std::string& source);
  // Starts the story script and steps it until no instance is left (or a
  // step limit), as the main loop would, without pumping.
  static void RunStoryScript(const std::string& name);
  // Runs this source as the story script "start".
  static void RunStory(const std::string& source);

  static std::vector<std::string> log() { return test::logged_messages(); }

  std::string last_error;
};

}  // namespace apitest
