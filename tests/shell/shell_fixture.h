// The shell's singletons on the test window system, a loose "game" folder
// for scripts, and reading the error log.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include <vector>

#include "foundation/module.h"
#include "platform/testing/test_window_system.h"

namespace test {

// Replaces the game's "Config" table on the engine's open VM with one of
// these integers; the shell reads them as the game's settings.
void set_game_config(const std::map<std::string, int32_t>& settings);

class ShellTest : public testing::Test {
protected:
  // The units the fixture starts, by rank; fixtures over this one add theirs.
  virtual std::vector<Module> Units() const;
  void SetUp() override;
  void TearDown() override;

  // Writes game/script/NAME.txt.
  void WriteScript(const std::string& name, const std::string& source);
  // Whether some line of the error log contains the text.
  bool Logged(const std::string& text);
  // Creates the main window on the test back end.
  void CreateWindow();
  // Ends the fixture's units and starts them again, the window gone and
  // the game folder in the store again.
  void RestartUnits();
  // Sets the root table's Config on the fixture's VM to the table whose
  // members are given, such as "Movie = 1".
  void OpenConfig(const std::string& members);

  TestWindowSystem system;
};

}  // namespace test
