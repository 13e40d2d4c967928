// The API's set-up: constants in the constant table, every function and class
// in the root table, parameter checks, and registration failures that are
// logged without stopping the rest.
#include <set>

#include "foundation/error.h"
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
  script_api_module_exit();
  script_api_module_init();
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
  flush_error_log();
  const auto lines = log();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("Squat::Func: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "repeated 1 times: " + lines[0]);
  // The API as set up stays whole.
  EXPECT_EQ(RunInt("return str2num(\"12\");"), 12);
}

}  // namespace

namespace {

using apitest::ApiTest;

// The root table's own keys, sorted, on system_vm as it stands.
std::set<std::string> root_keys(HSQUIRRELVM vm) {
  std::set<std::string> keys;
  Squat::Section section(system_vm);
  sq_pushroottable(vm);
  sq_pushnull(vm);
  while (SQ_SUCCEEDED(sq_next(vm, -2))) {
    const SQChar* key = nullptr;
    if (SQ_SUCCEEDED(sq_getstring(vm, -2, &key))) keys.insert(key);
    sq_pop(vm, 2);
  }
  return keys;
}

// Everything the set-up adds to a VM with only the standard libraries: the
// 55 functions, the seven classes, "var" and "com", and nothing else.
TEST_F(ApiTest, TheSetUpAddsExactlyTheListedNamesToTheRootTable) {
  const std::set<std::string> expected = {
      "title", "def", "wait", "data", "ini", "str2num", "sound", "event", "Sleep", "AccessFlag",
      "PlayVoice", "StopVoice", "FadeVoice", "IsPlayVoice", "IsPlayMusic", "MuteBGM", "RestoreVolume",
      "RestoreScreen", "PlaySound", "PlayMusic", "StopMusic", "VolumeMusic", "MuteSystemSound",
      "StopAllSound", "AssignImage", "ClearImage", "TransBegin", "TransEnd", "RenderTrans", "TransSet",
      "AssignFilter", "SwitchSkip", "SwitchAuto", "InSkip", "InAuto", "InRestore", "IsMouseInput", "IsRepeatInput", "IsMouseDown", "IsDeclared", "CancelSkip",
      "CancelAuto", "Save", "Load", "SaveState", "LoadState", "SavePath", "SaveDialog", "ScriptName",
      "ScriptPage", "IsReaded", "ResetGame", "QuitGame", "ScriptReset", "ScriptEval", "EnumFiles",
      "Screen", "Sprite", "Images", "Spot", "Spots", "Glyph", "Timer", "var", "com"};
  ASSERT_EQ(expected.size(), 65u);
  // A fresh VM: the fixture's script hooks are not on it.
  script_api_module_exit();
  system_vm_module_init();
  const std::set<std::string> bare = root_keys(vm());
  script_api_module_init();
  const std::set<std::string> full = root_keys(vm());

  std::set<std::string> added;
  for (const std::string& key : full)
    if (!bare.count(key)) added.insert(key);
  EXPECT_EQ(added, expected);
  for (const char* name : {"title", "PlayMusic", "Save", "ScriptEval"})
    EXPECT_EQ(RunString(std::string("return typeof ") + name + ";"), "function") << name;
  EXPECT_EQ(RunString("return typeof var + typeof com;"), "instanceinstance");
}

}  // namespace
