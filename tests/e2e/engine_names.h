// The names the engine registers at start-up, read from the engine itself:
// the start-up table is run without a window (a ModuleScope over
// program_modules()) and its VM and command registry are asked.
#pragma once
#include <filesystem>
#include <set>
#include <string>

#include "squirrel/squirrel.h"

namespace e2e {

std::string read_all(const std::filesystem::path& path);

// The string keys of the table or class on top of the stack; the stack is kept.
std::set<std::string> keys_of_top(HSQUIRRELVM vm);
// The string keys of the root table.
std::set<std::string> root_names(HSQUIRRELVM vm);
// What a VM holds with only Squirrel's own libraries.
std::set<std::string> library_names();

}  // namespace e2e
