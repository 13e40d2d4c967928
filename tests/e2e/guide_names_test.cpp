// The guide for game authors (docs/) names every story command and every
// root function, class, class member and input constant the engine registers.
// The names come from the engine itself, as in the coverage test; the guide's
// names are the backquoted words in the first cell of its table rows, so a
// name mentioned only in passing does not count as documented.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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

const fs::path kDocs = fs::path(TAVI_SOURCE_DIR) / "docs";

// The code spans of the first cell of each table row; an escaped '\|' and a
// '|' inside a code span do not end the cell.
std::vector<std::string> first_cell_spans(const std::string& text) {
  std::vector<std::string> spans;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] != '|') continue;
    bool in_code = false;
    std::string span;
    for (size_t i = 1; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '`') {
        if (in_code) spans.push_back(span);
        span.clear();
        in_code = !in_code;
      } else if (in_code) {
        span += c;
      } else if (c == '|' && line[i - 1] != '\\') {
        break;
      }
    }
  }
  return spans;
}

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// "Sprite.Load(name)" is "Sprite.Load", "Sprite(w, h)" is "Sprite",
// "var.NAME = value" is "var.NAME".
std::string api_key(const std::string& span) {
  size_t end = 0;
  while (end < span.size() && is_name_char(span[end])) ++end;
  if (end + 1 < span.size() && span[end] == '.' && is_name_char(span[end + 1])) {
    ++end;
    while (end < span.size() && is_name_char(span[end])) ++end;
  }
  return span.substr(0, end);
}

// ".img0 NAME" is "img0", ".." is ".".
std::string command_word(const std::string& span) {
  if (span.size() < 2 || span[0] != '.') return std::string();
  return span.substr(1, span.find(' ') == std::string::npos ? std::string::npos : span.find(' ') - 1);
}

std::set<std::string> api_keys() {
  std::set<std::string> keys;
  for (const std::string& span : first_cell_spans(e2e::read_all(kDocs / "script-api.md"))) keys.insert(api_key(span));
  return keys;
}

bool documented(const std::set<std::string>& keys, const std::string& name) {
  if (keys.count(name)) return true;
  const auto next = keys.lower_bound(name + ".");
  return next != keys.end() && next->rfind(name + ".", 0) == 0;
}

// A root entry: whether it is a class, and the members it was given less the
// metamethods (its properties are documented instead) and the constructor
// (documented as the call of the class itself).
struct RootEntry {
  bool is_class = false;
  std::set<std::string> members;
};

RootEntry root_entry(HSQUIRRELVM vm, const std::string& name) {
  RootEntry entry;
  const SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, name.c_str(), -1);
  entry.is_class = SQ_SUCCEEDED(sq_get(vm, -2)) && sq_gettype(vm, -1) == OT_CLASS;
  if (entry.is_class)
    for (const std::string& member : e2e::keys_of_top(vm))
      if (member[0] != '_' && member != "constructor") entry.members.insert(member);
  sq_settop(vm, top);
  return entry;
}

// The registry keeps hashes only; the statements of the sample game's scripts
// (which use every command, see the coverage test) give the names back.
std::map<uint32_t, std::string> names_by_hash() {
  std::map<uint32_t, std::string> names;
  for (const char* folder : {"demo/script", "tests/e2e/fixtures"}) {
    const fs::path path = fs::path(TAVI_SOURCE_DIR) / folder;
    if (!fs::exists(path)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
      if (entry.path().extension() != ".txt") continue;
      std::istringstream in(e2e::read_all(entry.path()));
      for (std::string line; std::getline(in, line);)
        if (const std::string word = command_word(line.substr(0, line.find_first_of(" \t\r"))); !word.empty())
          names[command_hash_string(word)] = word;
    }
  }
  return names;
}

TEST(Guide, NamesEveryRegisteredStoryCommand) {
  std::set<uint32_t> named;
  for (const std::string& span : first_cell_spans(e2e::read_all(kDocs / "story-script.md")))
    if (const std::string word = command_word(span); !word.empty()) named.insert(command_hash_string(word));
  std::map<uint32_t, std::string> names = names_by_hash();
  ModuleScope modules(program_modules());
  ASSERT_GT(command_table().size(), 20u);
  for (const auto& [hash, command] : command_table())
    EXPECT_TRUE(named.count(hash)) << "docs/story-script.md has no row for the registered story command \"."
                                   << (names.count(hash) ? names[hash] : "?") << "\" (hash " << hash << ")";
}

TEST(Guide, NamesEveryRootFunctionClassMemberAndConstant) {
  const std::set<std::string> keys = api_keys();
  const std::set<std::string> libraries = e2e::library_names();
  ModuleScope modules(program_modules());
  HSQUIRRELVM vm = system_vm.vm;
  size_t names = 0, classes = 0, members = 0;
  for (const std::string& name : e2e::root_names(vm)) {
    if (libraries.count(name)) continue;
    ++names;
    const RootEntry entry = root_entry(vm, name);
    classes += entry.is_class;
    // A class needs the row of its constructor; "var" and "com" rows of their members.
    EXPECT_TRUE(entry.is_class ? keys.count(name) > 0 : documented(keys, name))
        << name << " is not in docs/script-api.md";
    for (const std::string& member : entry.members) {
      ++members;
      EXPECT_TRUE(keys.count(name + "." + member)) << name << "." << member << " is not in docs/script-api.md";
    }
  }
  EXPECT_GE(names, 61u) << "52 functions, 7 classes, var and com";
  EXPECT_GE(classes, 7u);
  EXPECT_GT(members, 50u);
  sq_pushconsttable(vm);
  const std::set<std::string> constants = e2e::keys_of_top(vm);
  sq_pop(vm, 1);
  EXPECT_GE(constants.size(), 44u);
  for (const std::string& name : constants) EXPECT_TRUE(keys.count(name)) << name << " is not in docs/script-api.md";
}

}  // namespace
