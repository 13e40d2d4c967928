// Every story command and every root function, class and object that the
// engine registers at start-up is used by the sample game or by the end-to-end
// tests' own scripts. The names come from the engine itself: the start-up
// table is run without a window and its command registry and root table are
// read; a name no script uses fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/modules.h"
#include "foundation/module.h"
#include "sqbind/squat.h"
#include "storyscript/command.h"
#include "tests/e2e/engine_names.h"

namespace {

namespace fs = std::filesystem;

using e2e::library_names;
using e2e::read_all;
using e2e::root_names;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of(" \t\r");
    const size_t end = line.find_last_not_of(" \t\r");
    lines.push_back(start == std::string::npos ? "" : line.substr(start, end - start + 1));
  }
  return lines;
}

// What the scripts say: the story commands their lines call (text lines call
// "", tags "macro" and "mode") and all of their Squirrel code.
struct Corpus {
  std::set<std::string> commands;
  std::string squirrel;

  void AddStory(const std::string& text) {
    bool in_block = false;
    for (const std::string& line : lines_of(text)) {
      if (in_block && !line.empty() && line[0] == '.') in_block = false;
      if (in_block) {
        squirrel += line + "\n";
        continue;
      }
      if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '?') continue;
      if (line[0] != '.') {
        commands.insert("");
        if (line.find('[') != std::string::npos) commands.insert({"macro", "mode"});
        continue;
      }
      const std::string rest = line.substr(1);
      const std::string word = rest.substr(0, rest.find_first_of(" \t"));
      commands.insert(word);
      in_block = word == "system" && rest.find_first_of(" \t") == std::string::npos;
    }
  }
  void AddFolder(const fs::path& folder) {
    if (!fs::exists(folder)) return;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".nut") squirrel += read_all(entry.path());
      if (ext == ".txt") AddStory(read_all(entry.path()));
    }
  }
};

Corpus corpus() {
  Corpus c;
  c.AddFolder(fs::path(TAVI_SOURCE_DIR) / "demo" / "script");
  c.AddFolder(fs::path(TAVI_SOURCE_DIR) / "demo" / "system");
  c.AddFolder(fs::path(TAVI_SOURCE_DIR) / "tests" / "e2e" / "fixtures");
  return c;
}

bool used_in(const std::string& code, const std::string& name) {
  const std::regex word("(^|[^A-Za-z0-9_])" + name + "([^A-Za-z0-9_]|$)");
  return std::regex_search(code, word);
}

TEST(DemoCoverage, EveryRegisteredStoryCommandIsUsedByAScript) {
  const Corpus c = corpus();
  std::set<uint32_t> used;
  for (const std::string& name : c.commands) used.insert(command_hash_string(name));
  ModuleScope modules(program_modules());
  ASSERT_GT(command_table().size(), 20u);
  for (const auto& [hash, command] : command_table())
    EXPECT_TRUE(used.count(hash)) << "a registered story command (hash " << hash << ") is never used";
  // And the commands the game defines itself are used as well.
  for (const char* name : {"", "macro", "mode", "choice", "hook", "shot", "msgclose"}) EXPECT_TRUE(c.commands.count(name)) << name;
}

TEST(DemoCoverage, EveryRootFunctionClassAndObjectIsUsedBySquirrelCode) {
  const Corpus c = corpus();
  const std::set<std::string> libraries = library_names();
  ModuleScope modules(program_modules());
  const std::set<std::string> all = root_names(system_vm.vm);
  std::vector<std::string> api;
  for (const std::string& name : all)
    if (!libraries.count(name)) api.push_back(name);
  ASSERT_GE(api.size(), 61u) << "52 functions, 7 classes, var and com";
  for (const std::string& name : api) EXPECT_TRUE(used_in(c.squirrel, name)) << name << " is never used";
}

}  // namespace
