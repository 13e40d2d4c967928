// The API's set-up: constants in the constant table, every function and class
// in the root table, parameter checks, and registration failures that are
// logged without stopping the rest.
#include "scriptapi/system_api.h"
#include "storyscript/command.h"
#include "tests/scriptapi/api_fixture.h"

namespace {

using apitest::ApiTest;

TEST_F(ApiTest, InputCodesAreCompileTimeConstantsOutsideTheRootTable) {
  EXPECT_EQ(RunInt("return ID_OK;"), 65281);
  EXPECT_EQ(RunInt("return ID_USER;"), 0xF000);
  EXPECT_EQ(RunInt("return ID_NOACTIVE;"), 0xFF1D);
  EXPECT_EQ(RunInt("return ID_FUNC12;"), 0xFF2D);
  EXPECT_EQ(RunInt("return ID_FUNC == ID_FUNC1 ? 1 : 0;"), 1);
  EXPECT_EQ(RunInt("return (\"ID_OK\" in getroottable()) ? 1 : 0;"), 0);
  EXPECT_EQ(RunInt("local n = 0; foreach (k, v in getconsttable()) { if (k.find(\"ID_\") == 0) { ++n; } }\nreturn n;"), 44);
}

TEST_F(ApiTest, TheRootTableHoldsTheFunctionsClassesAndCom) {
  for (auto family : {root_functions(), shell_root_functions(), sound_root_functions()})
    for (const RootFunction& f : family) {
      SCOPED_TRACE(f.name);
      EXPECT_EQ(RunString(std::string("return typeof ") + f.name + ";"), "function");
    }
  for (const char* name : {"Screen", "Sprite", "Images", "Spot", "Spots", "Glyph", "Timer"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RunString(std::string("return typeof ") + name + ";"), "class");
  }
  EXPECT_EQ(RunString("return typeof com;"), "instance");
  // The standard libraries are there; blob is not.
  EXPECT_EQ(RunString("return typeof format + typeof sin + typeof dofile + typeof clock;"),
            "functionfunctionfunctionfunction");
  EXPECT_EQ(RunInt("return (\"blob\" in getroottable()) ? 1 : 0;"), 0);
  EXPECT_NE(find_command("system"), nullptr);
  EXPECT_TRUE(log().empty());
}

TEST_F(ApiTest, ParameterChecksUseTheBindingsTexts) {
  struct Case {
    const char* code;
    const char* error;
  };
  const Case cases[] = {
      {"ClearImage(1);", "wrong number of parameters"},
      {"str2num();", "wrong number of parameters"},
      {"str2num(5);", "parameter 1 has an invalid type 'integer' ; expected: 'string'"},
      {"TransSet(\"a\");", "parameter 1 has an invalid type 'string' ; expected: 'integer|float'"},
      {"AssignFilter(1);", "wrong number of parameters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    last_error.clear();
    RunInt(c.code);
    EXPECT_EQ(last_error, c.error);
  }
}

TEST_F(ApiTest, TheSetUpLeavesTheStackAsItFoundIt) {
  binder_maps_exit();
  system_api_exit();
  register_system_api();
  EXPECT_EQ(sq_gettop(vm()), 0);
}

// A step that fails (here: every function into an integer instead of a
// table) is logged under its label and the next step still runs.
TEST_F(ApiTest, AFailedRegistrationIsLoggedAndTheRestGoesOn) {
  const SQInteger top = sq_gettop(vm());
  sq_pushinteger(vm(), 7);
  const RootFunction broken[] = {{"one", nullptr, ".", -1}, {"two", nullptr, ".", -1}};
  register_functions(system_vm, sq_gettop(vm()), broken);
  sq_settop(vm(), top);
  const auto lines = log();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("Squat::Func: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Squat::Func: ", 0), 0u) << lines[1];
  // The API as set up stays whole.
  EXPECT_EQ(RunInt("return str2num(\"12\");"), 12);
}

}  // namespace
