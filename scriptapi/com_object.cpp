// The "com" object: assigning a closure to com.NAME makes NAME a story
// command whose body is that closure. The closure is kept serialised and made
// afresh for every execution, so a reassignment reaches scripts compiled
// before it too.
#include "foundation/text.h"
#include "scriptapi/script_api_state.h"
#include "scriptapi/script_object.h"
#include "scriptapi/system_api.h"

namespace {

// The fields of a Squirrel command: the script's name and text count, the
// statement's words and the item lines, each list behind its length.
// Item lines are written only for a function that takes them (no lines write
// no fields).
struct Call {
  std::string script;
  int32_t page = 0;
  std::vector<std::string> args, items;
};
using C = ScriptCommand;
constexpr auto kFields = C::fields<Call>(C::field<Call>("n", &Call::script), C::field<Call>("p", &Call::page),
                                         C::list<Call>("args", "a", &Call::args),
                                         C::list<Call>("items", "i", &Call::items));

SQInteger com_set(HSQUIRRELVM vm) {
  Squat p(vm, false);
  ComSQ::Function& entry = script_api_state(__func__).com_functions[p.GetString(2, "")];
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
  auto& functions = script_api_state(__func__).com_functions;
  const auto it = functions.find(p.GetString(2, ""));
  if (it == functions.end()) return -1;
  // An entry that never held a closure reads as null.
  it->second.closure.seek(0);
  p.ReadValue(it->second.closure);
  return 1;
}

}  // namespace

namespace ComSQ {

void Function::Compile(Context& context, const Arg& words) {
  Call call{context.Name(), context.TextCount(), words, {}};
  if (takes_items) context.ReadLines(call.items);
  Param param;
  kFields.Write(param, call);
  context.Emit(param);
  if (takes_items) context.BeginSwitch();
}

void Function::Execute(Instance& instance, Param& param) {
  const Call call = kFields.Read(param);
  ScriptApiState& api = script_api_state("ComSQ::Function::Execute");
  api.script_name = call.script;
  api.script_page = call.page;
  try {
    closure.seek(0);
    if (!takes_items) {
      system_vm.Call(closure, call.args);
      return;
    }
    instance.SetResult(system_vm.Call(closure, call.args, call.items));
  } catch (...) {
    // The raising function has logged it; the story goes on.
  }
}

}  // namespace ComSQ

void make_com_object() { make_script_object("com", com_set, "xsc|i", com_get); }

void clear_com_functions() {
  auto& functions = script_api_state(__func__).com_functions;
  for (auto& [name, entry] : functions) unregister_command(&entry);
  functions.clear();
}
