// Calls into the game's scripts and its settings table "Config"; failures are
// logged and give neutral values, never engine exceptions.
#include <exception>

#include "foundation/error.h"
#include "sqbind/squat.h"

namespace {

void push_strings(HSQUIRRELVM vm, const std::vector<std::string>& list) {
  sq_newarray(vm, 0);
  for (const std::string& s : list) {
    sq_pushstring(vm, s.c_str(), -1);
    sq_arrayappend(vm, -2);
  }
}

}  // namespace

int32_t Squat::Call(stream_in& closure, const std::vector<std::string>& args,
                    const std::vector<std::string>& items) {
  Section section(*this);
  ReadValue(closure);
  sq_pushroottable(vm);
  push_strings(vm, args);
  push_strings(vm, items);
  if (SQ_FAILED(sq_call(vm, 3, SQTrue, SQTrue))) {
    ReportError("Squat::Call");
    return 0;
  }
  return GetInt(-1, 0);
}

int32_t Squat::Call(stream_in& closure, const std::vector<std::string>& args) {
  Section section(*this);
  ReadValue(closure);
  sq_pushroottable(vm);
  push_strings(vm, args);
  if (SQ_FAILED(sq_call(vm, 2, SQFalse, SQTrue))) ReportError("Squat::Call");
  return 1;
}

std::string Squat::Call(const char* function, const std::string& argument) {
  Section section(*this);
  try {
    sq_pushroottable(vm);
    sq_pushstring(vm, function, -1);
    if (SQ_FAILED(sq_get(vm, -2))) {
      ReportError(function);
      return std::string();
    }
    sq_pushroottable(vm);
    sq_pushstring(vm, argument.c_str(), -1);
    if (SQ_FAILED(sq_call(vm, 2, SQTrue, SQTrue))) {
      ReportError("Squat::Call");
      return std::string();
    }
    return GetString(-1, "");
  } catch (const std::exception&) {
    // The raising function has logged it; the caller keeps its word.
    return argument;
  }
}

std::string call_script_hook(const char* function, const std::string& argument) {
  // Without a VM every function is missing, as with a script that lacks it.
  if (!system_vm.vm) {
    log_message("%s: the index '%s' does not exist", function, function);
    return std::string();
  }
  return system_vm.Call(function, argument);
}

namespace {

// Pushes root.Config; false (reported) when it is missing.
bool push_config(Squat& squat) {
  sq_pushroottable(squat.vm);
  sq_pushstring(squat.vm, "Config", -1);
  if (SQ_SUCCEEDED(sq_get(squat.vm, -2))) return true;
  squat.ReportError("Config");
  return false;
}

}  // namespace

int32_t get_config(const char* key) {
  Squat::Section section(system_vm);
  HSQUIRRELVM vm = system_vm.vm;
  // Without "Config" the key still gets its own line, from an empty table
  // rather than from the root table, whose globals are no settings.
  if (!push_config(system_vm)) sq_newtable(vm);
  sq_pushstring(vm, key, -1);
  if (SQ_FAILED(sq_get(vm, -2))) {
    system_vm.ReportError(key);
    return 0;
  }
  return system_vm.GetInt(-1, 0);
}

void assign_config(const char* key, int32_t value) {
  Squat::Section section(system_vm);
  HSQUIRRELVM vm = system_vm.vm;
  // Before the game has made its table (a window manager's late word on the
  // window's frame) there is nothing to say it in, and no fault.
  sq_pushroottable(vm);
  sq_pushstring(vm, "Config", -1);
  if (SQ_FAILED(sq_get(vm, -2))) return;
  system_vm.AsignInt(-1, key, value);
}

void set_config(const char* key, int32_t value) {
  Squat::Section section(system_vm);
  HSQUIRRELVM vm = system_vm.vm;
  assign_config(key, value);
  // The game stores its settings whether or not the slot was written.
  try {
    Squat::Section call(system_vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, "SaveConfig", -1);
    if (SQ_FAILED(sq_get(vm, -2))) return system_vm.ReportError("SaveConfig");
    sq_pushroottable(vm);
    if (SQ_FAILED(sq_call(vm, 1, SQTrue, SQTrue))) system_vm.ReportError("Squat::Call");
  } catch (...) {
  }
}
