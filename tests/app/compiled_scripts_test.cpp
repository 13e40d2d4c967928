// The sample game's scripts compile to the same byte code as before: a save
// holds positions in it, so a change of a single word moves every saved game.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/modules.h"
#include "pack/pack_storage.h"
#include "shell/game_script.h"
#include "sqbind/squat.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_dir.h"

namespace {

// FNV-1a over the code's words, numbers, texts and labels.
class Checksum {
public:
  void Add(uint32_t v) {
    for (int i = 0; i < 4; ++i) Byte(uint8_t(v >> (8 * i)));
  }
  void Add(const std::string& s) {
    Add(uint32_t(s.size()));
    for (char c : s) Byte(uint8_t(c));
  }
  uint32_t value = 2166136261u;

private:
  void Byte(uint8_t b) { value = (value ^ b) * 16777619u; }
};

uint32_t checksum_of(const ScriptCode& code) {
  Checksum sum;
  for (uint32_t w : code.code) sum.Add(w);
  for (int32_t n : code.numbers) sum.Add(uint32_t(n));
  for (const std::string& s : code.strings) sum.Add(s);
  for (const auto& [name, address] : code.labels) {
    sum.Add(name);
    sum.Add(address);
  }
  return sum.value;
}

// What of the boot script the compiler reaches, without running the rest: the
// story commands (whether each takes item lines changes what it compiles to),
// the hook that turns the image words into names and the names it declares.
void define_compile_hooks() {
  std::istringstream boot(test::read_file(std::string(TAVI_SOURCE_DIR) + "/demo/system/boot.nut"));
  std::string code;
  bool in_hook = false;
  for (std::string line; std::getline(boot, line);) {
    if (line.rfind("function ImageHook(", 0) == 0) in_hook = true;
    // Also a declaration under a condition (the names a story has not declared).
    const bool declares = line.find("def(") != std::string::npos;
    if (in_hook || line.rfind("com", 0) == 0 || declares) code += line + "\n";
    if (line == "}") in_hook = false;
  }
  ASSERT_FALSE(code.empty());
  HSQUIRRELVM vm = system_vm.vm;
  const SQInteger top = sq_gettop(vm);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(vm, code.c_str(), SQInteger(code.size()), "com", SQTrue)));
  sq_pushroottable(vm);
  EXPECT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
  sq_settop(vm, top);
}

}  // namespace

TEST(CompiledScripts, TheSampleGamesScriptsCompileToTheSameWords) {
  ModuleScope scope(program_modules());
  resource_store().AddDirectory((std::string(TAVI_SOURCE_DIR) + "/demo").c_str());
  define_compile_hooks();
  // Every field of every command, beyond what the sample game uses.
  resource_store().AddDirectory(".");
  std::filesystem::create_directory("script");
  test::write_file("script/every_field.txt",
                   ".img3 mika:smile /left >2-1]1_1$2 right2 accel slow2 to left keep other front back clear fast3 @>\n"
                   ".img\n.imgx 3 1 2\n.imgx\n.filter 夕\n.filter none\n"
                   ".bgm music loop 70 pan -20 fade 2\n.se click once\n.env fade\n.voice pan 30\n.sound 40\n"
                   ".fade 1.5\n.wipe mask 2 fade\n.page\n.wait 0.5\n.shake big long honly\n.flash 2 赤\n"
                   ".movie clip skip\n.reset\n.call a#b\n.load c\n"
                   "text\n.choice\none\ntwo\n.case 1\n.end\n");
  // In the game's order of first use: start declares the names the others use.
  const struct {
    const char* name;
    size_t words;
    uint32_t checksum;
  } scripts[] = {
      {"start", 19695, 0x2ccff7d8}, {"title", 70, 0x5ef4ae97},   {"story", 687, 0x134b4605},
      {"card", 2, 0xc62ee5e6},      {"memory", 165, 0x887b7d68},  {"ending", 129, 0x948072d3},
      {"bench", 70, 0xb077b8ce},    {"every_field", 198, 0x72afac23},
  };
  for (const auto& s : scripts) {
    game_script().Call(s.name);
    const ScriptCode& code = game_script().instances.back()->code;
    EXPECT_EQ(code.code.size(), s.words) << s.name;
    EXPECT_EQ(checksum_of(code), s.checksum) << s.name << std::hex << " 0x" << checksum_of(code);
  }
  // boot.nut was found, and nothing failed to compile.
  EXPECT_EQ(test::logged_messages(), std::vector<std::string>{});
}
