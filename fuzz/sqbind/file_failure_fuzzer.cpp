// The io and system libraries on files that fail: a full disk (/dev/full, reached
// through a link so that remove and rename, run as root, touch only the link), a
// folder where a file should be, a path through a file, a missing one. The
// input is a sequence of calls (each two bytes: which, and an argument) run
// as one script on the program's VM, with the engine's file-failure hook
// logging each failure. Raised errors are fine; crashes, leaks and undefined
// behaviour are not.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/work_folder.h"
#include "sqbind/squat.h"
#include "squirrel/squirrel.h"

namespace {

const char* const kNames[] = {"a.bin", "full.bin", "a.bin/x", ".", "sub/c.bin", "b.bin", "sub", "gone/d.bin"};
const char* const kModes[] = {"wb", "ab", "rb", "r+b", "w+b", "a+b"};
const char* const kTypes[] = {"'c'", "'b'", "'s'", "'w'", "'i'", "'l'", "'f'", "'d'"};

std::string name(uint8_t b) { return std::string("\"") + kNames[b % std::size(kNames)] + "\""; }

// One call of the sequence, inside its own try.
std::string call(uint8_t op, uint8_t arg) {
  const std::string n = std::to_string(arg);
  switch (op % 11) {
    case 0: return "f = file(" + name(arg) + ", \"" + kModes[(arg >> 3) % std::size(kModes)] + "\");";
    case 1: return "f.writen(" + n + ", " + kTypes[arg % std::size(kTypes)] + ");";
    // Past the buffer of a file, so the write reaches the disk at once.
    case 2: return "f.writeblob(blob(" + std::to_string(int(arg) * 700) + "));";
    case 3: return "f.flush();";
    case 4: return std::string("f.seek(") + std::to_string(int(arg % 64) - 16) + ", " + "'" + "bce"[arg % 3] + "');";
    case 5: return "f = null;";
    case 6: return "remove(" + name(arg) + ");";
    case 7: return "rename(" + name(arg) + ", " + name(arg >> 3) + ");";
    case 8: return std::string("f.readn(") + kTypes[arg % std::size(kTypes)] + ");";
    case 9: return "writeclosuretofile(" + name(arg) + ", function() { return " + n + "; });";
    default: return "f.readblob(" + n + ");";
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_work_folder("file_failure_fuzzer");
  system_vm_module_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 512) return 0;
  std::filesystem::create_directory("sub");
  std::error_code linked;
  std::filesystem::create_symlink("/dev/full", "full.bin", linked);
  std::string script = "local f = null;\n";
  for (size_t i = 0; i + 1 < size; i += 2) script += "try { " + call(data[i], data[i + 1]) + " } catch (e) {}\n";
  HSQUIRRELVM vm = system_vm.vm;
  const SQInteger top = sq_gettop(vm);
  if (SQ_SUCCEEDED(sq_compilebuffer(vm, script.c_str(), static_cast<SQInteger>(script.size()), "fuzz", SQFalse))) {
    sq_pushroottable(vm);
    sq_call(vm, 1, SQFalse, SQFalse);
  }
  sq_settop(vm, top);
  sq_collectgarbage(vm);
  // Each input starts on an empty folder.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().filename() != "ERROR.txt") std::filesystem::remove_all(entry.path(), ignored);
  }
  return 0;
}
