#include "app/modules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/blend_tables.h"
#include "pack/pack_storage.h"
#include "storyscript/command.h"

TEST(ProgramModules, StartUpReachesEveryUnitAndTheBlendTablesComeLast) {
  std::span<const Module> table = program_modules();
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table.back().init, &init_blend_tables);
  {
    ModuleScope scope(table);
    EXPECT_NE(find_command("call"), nullptr);
    EXPECT_NE(find_command("load"), nullptr);
    EXPECT_NE(find_command("system"), nullptr);
    // An opaque source covers the destination whatever its alpha.
    EXPECT_EQ(blend_weight_table[255 * 256 + 0], 255);
    EXPECT_EQ(blend_alpha_table[255 * 256 + 0], 255);
    pack_in in;
    EXPECT_FALSE(open_resource(in, "script", "missing", {"txt"}));
  }
  // The script API's exit takes its command out of the registry.
  EXPECT_EQ(command_table().count(command_hash("system")), 0u);
}

namespace {
std::vector<std::string> trace;
}

TEST(ProgramModules, UnitsStartInTheTablesOrderAndEndInReverse) {
  std::span<const Module> table = program_modules();
  trace.clear();
  set_module_trace([](const char* name, bool starting) { trace.push_back((starting ? "+" : "-") + std::string(name)); });
  { ModuleScope scope(table); }
  set_module_trace(nullptr);
  std::vector<std::string> expected;
  for (const Module& m : table) expected.push_back("+" + std::string(m.name));
  for (size_t i = table.size(); i-- > 0;) expected.push_back("-" + std::string(table[i].name));
  EXPECT_EQ(trace, expected);
  // The overview's order: the stage, then the VM, then the shell.
  auto at = [&](const char* name) {
    return std::find(expected.begin(), expected.end(), "+" + std::string(name)) - expected.begin();
  };
  EXPECT_LT(at("stage"), at("Squirrel script API"));
  EXPECT_LT(at("Squirrel script API"), at("game shell"));
  EXPECT_LT(at("game shell"), at("call and load commands"));
  EXPECT_NE(find_command("movie"), nullptr);  // the shell's commands stay registered
}
