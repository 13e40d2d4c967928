// The "com" object: assigning a closure to com.NAME makes NAME a story
// command whose body is that closure. The closure is kept serialised and made
// afresh for every execution, so a reassignment reaches scripts compiled
// before it too.
#include <map>

#include "foundation/memory_stream.h"
#include "foundation/text.h"
#include "scriptapi/script_object.h"
#include "scriptapi/system_api.h"
#include "storyscript/command.h"

namespace ComSQ {

class Function final : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;

  buffer_io closure;
  // function(args, items): the use reads item lines and heads a switch.
  bool takes_items = false;
};

}  // namespace ComSQ

namespace {

// Entries never move: the command registry points at them.
std::map<std::string, ComSQ::Function> com_functions;

// The fields of a Squirrel command: the script's name and text count, the
// statement's words and the item lines, each list behind its length.
constexpr ScriptCommand::Text kScriptName{"n"};
constexpr ScriptCommand::Number kPage{"p"};
struct ListFields {
  ScriptCommand::Number count;
  ScriptCommand::FieldList<std::string> items;
};
constexpr ListFields kArgs{ScriptCommand::Number{"args"}, ScriptCommand::FieldList<std::string>{"a"}};
constexpr ListFields kItems{ScriptCommand::Number{"items"}, ScriptCommand::FieldList<std::string>{"i"}};

void put_list(ScriptCommand::Param& param, const ListFields& fields, const std::vector<std::string>& list) {
  param.Set(fields.count, int32_t(list.size()));
  for (size_t i = 0; i < list.size(); ++i) param.Set(fields.items[uint32_t(i)], list[i]);
}

std::vector<std::string> get_list(const ScriptCommand::Param& param, const ListFields& fields) {
  std::vector<std::string> list;
  const int32_t n = param.Get(fields.count);
  for (int32_t i = 0; i < n; ++i) list.push_back(param.Get(fields.items[uint32_t(i)]));
  return list;
}

SQInteger com_set(HSQUIRRELVM vm) {
  Squat p(vm, false);
  ComSQ::Function& entry = com_functions[p.GetString(2, "")];
  // An integer or a native leaves whatever closure the entry holds.
  if (sq_gettype(vm, 3) != OT_CLOSURE) return 0;
  SQUnsignedInteger params = 0, free_vars = 0;
  sq_getclosureinfo(vm, 3, &params, &free_vars);
  entry.takes_items = params > 2;
  entry.closure.seek(0);
  sq_push(vm, 3);
  p.WriteValue(entry.closure);
  sq_pop(vm, 1);
  register_command(p.GetString(2, ""), &entry);
  return 0;
}

SQInteger com_get(HSQUIRRELVM vm) {
  Squat p(vm, false);
  const auto it = com_functions.find(p.GetString(2, ""));
  if (it == com_functions.end()) return -1;
  // An entry that never held a closure reads as null.
  it->second.closure.seek(0);
  p.ReadValue(it->second.closure);
  return 1;
}

}  // namespace

namespace ComSQ {

void Function::Compile(Context& context, const Arg& words) {
  Param param;
  param.Set(kScriptName, context.Name());
  param.Set(kPage, context.TextCount());
  put_list(param, kArgs, words);
  if (takes_items) {
    std::vector<std::string> lines;
    context.ReadLines(lines);
    put_list(param, kItems, lines);
  }
  context.Emit(param);
  if (takes_items) context.BeginSwitch();
}

void Function::Execute(Instance& instance, Param& param) {
  current_script_name = param.Get(kScriptName);
  current_script_page = param.Get(kPage);
  try {
    closure.seek(0);
    const std::vector<std::string> args = get_list(param, kArgs);
    if (!takes_items) {
      system_vm.Call(closure, args);
      return;
    }
    instance.SetResult(system_vm.Call(closure, args, get_list(param, kItems)));
  } catch (...) {
    // The raising function has logged it; the story goes on.
  }
}

}  // namespace ComSQ

void make_com_object() { make_script_object("com", com_set, "xsc|i", com_get); }

void clear_com_functions() {
  for (auto& [name, entry] : com_functions) unregister_command(&entry);
  com_functions.clear();
}
