// Root functions that read the game's data: rows of fields, key = value
// settings, and file lists.
#include "foundation/codepage.h"
#include "foundation/error.h"
#include "foundation/file_system.h"
#include "foundation/text.h"
#include "pack/resource_loaders.h"
#include "scriptapi/system_api.h"

namespace {

// The resource's trimmed lines; a missing one gives none. Saved as UTF-8 the
// texts would show garbled with nothing said, so it is said as for scripts.
strings data_lines(HSQUIRRELVM vm) {
  Squat p(vm, false);
  const char* name = p.GetString(2, "");
  std::string text;
  load_text_resource(text, "system", name);
  if (looks_like_utf8(text)) log_message("%s: saved as UTF-8; data files are CP932", name);
  text.erase(0, utf8_signature_length(text));
  return split_lines(text);
}

void push_strings(HSQUIRRELVM vm, const strings& list) {
  sq_newarray(vm, 0);
  for (const std::string& s : list) {
    sq_pushstring(vm, s.c_str(), SQInteger(s.size()));
    sq_arrayappend(vm, -2);
  }
}

}  // namespace

SQInteger data_function(HSQUIRRELVM vm) {
  const strings lines = data_lines(vm);
  sq_newarray(vm, 0);
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == ';') continue;
    const strings fields = split_any(line, " \t\n\r");
    if (fields.empty()) continue;
    push_strings(vm, fields);
    sq_arrayappend(vm, -2);
  }
  return 1;
}

SQInteger ini_function(HSQUIRRELVM vm) {
  const strings lines = data_lines(vm);
  Squat p(vm, false);
  sq_newtable(vm);
  const SQInteger table = sq_gettop(vm);
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == ';') continue;
    std::string value = line;
    const std::string key = cut_token(value, "=");
    if (key.empty()) continue;
    p.SetString(table, key.c_str(), value.c_str());
  }
  sq_settop(vm, table);
  return 1;
}

SQInteger enum_files_function(HSQUIRRELVM vm) {
  Squat p(vm, false);
  strings names;
  list_files_by_time(names, p.GetString(2, ""), p.GetString(3, "*"));
  push_strings(vm, names);
  return 1;
}
