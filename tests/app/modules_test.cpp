#include "app/modules.h"

#include <gtest/gtest.h>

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
    // An opaque source covers the destination whatever its alpha.
    EXPECT_EQ(blend_weight_table[255 * 256 + 0], 255);
    EXPECT_EQ(blend_alpha_table[255 * 256 + 0], 255);
    pack_in in;
    EXPECT_FALSE(open_resource(in, "script", "missing", {"txt"}));
  }
}
