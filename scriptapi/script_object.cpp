// The objects "var" and "com" and their "_get" and "_set" (see script_object.h).
#include "scriptapi/script_object.h"

#include "sqbind/squat.h"

namespace {

SQInteger construct(HSQUIRRELVM) { return 0; }

}  // namespace

void make_script_object(const char* name, SQFUNCTION set, const char* set_mask, SQFUNCTION get) {
  HSQUIRRELVM vm = system_vm.vm;
  Squat::Section section(system_vm);
  sq_pushroottable(vm);
  const SQInteger root = sq_gettop(vm);
  if (SQ_FAILED(sq_newclass(vm, SQFalse))) system_vm.ReportError("Squat::NewClass");
  const SQInteger cls = sq_gettop(vm);
  system_vm.Func(cls, "_set", set, set_mask, SQ_MATCHTYPEMASKSTRING);
  system_vm.Func(cls, "_get", get, "xs", SQ_MATCHTYPEMASKSTRING);
  system_vm.Func(cls, "constructor", construct);
  sq_pushstring(vm, name, -1);
  sq_push(vm, cls);
  sq_pushroottable(vm);
  if (SQ_FAILED(sq_call(vm, 1, SQTrue, SQTrue))) {
    system_vm.ReportError("Squat::Call");
    return;
  }
  sq_remove(vm, -2);  // the class: only the instance keeps it
  if (SQ_FAILED(sq_newslot(vm, root, SQFalse))) system_vm.ReportError("Squat::Bind");
}
