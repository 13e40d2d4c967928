// The game's own story commands, registered by the program's start-up table,
// compile any text as the game's script host reads it: every command's
// words, the variable and constant declarations, the embedded Squirrel of
// "system". Errors are fine; crashes, hangs and unbounded allocations are
// not. Only the compiler runs: the commands' actions need a window.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/modules.h"
#include "foundation/file_system.h"
#include "fuzz/work_folder.h"
#include "shell/game_folder.h"
#include "shell/game_script.h"
#include "shell/shell_unit.h"

namespace {

// libFuzzer keeps new inputs to the longest seed unless told otherwise, and
// story scripts grow longer than the sample game's.
constexpr const char* kMaxLength = "-max_len=65536";
constexpr size_t kLongest = 1 << 16;

std::vector<char*> arguments;

void allow_longer_inputs(int* argc, char*** argv) {
  arguments.assign(*argv, *argv + *argc);
  for (char* argument : arguments)
    if (std::strncmp(argument, "-max_len=", 9) == 0) return;
  arguments.push_back(const_cast<char*>(kMaxLength));
  arguments.push_back(nullptr);
  *argc = static_cast<int>(arguments.size()) - 1;
  *argv = arguments.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  allow_longer_inputs(argc, argv);
  set_game_folder(fuzz::enter_work_folder("story-commands-fuzz"));
  make_directory("script");
  // For the whole run, as in the program; never torn down, as the statics
  // the units' exits reach may be gone by then.
  static ModuleScope* units = new ModuleScope(program_modules());
  (void)units;
  open_packs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kLongest) return 0;
  if (FILE* file = std::fopen("script/start.txt", "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  GameScriptI& host = game_script();
  try {
    host.Jump("start");
  } catch (const std::exception&) {
  }
  // Each input declares its own names.
  host.instances.clear();
  host.ClearDeclarations();
  return 0;
}
