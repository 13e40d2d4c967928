// Squat: the engine's thin wrapper over a Squirrel VM. Every failed Squirrel
// step is logged as "%s: %s" (label, the VM's last error) and the caller goes
// on with a neutral result; engine exceptions thrown by natives pass through.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/module.h"
#include "squirrel/squirrel.h"

class stream_in;
class stream_out;

class Squat {
public:
  Squat() = default;
  Squat(HSQUIRRELVM vm, bool owned) : vm(vm), owned(owned) {}
  ~Squat();
  Squat(const Squat&) = delete;
  Squat& operator=(const Squat&) = delete;

  // Closes the VM held (when owned) and takes another.
  void Reset(HSQUIRRELVM vm, bool owned);

  // Restores the stack top on every way out, an exception included.
  class Section {
  public:
    explicit Section(Squat& squat) : squat_(squat), top_(sq_gettop(squat.vm)) {}
    ~Section() { sq_settop(squat_.vm, top_); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

  private:
    Squat& squat_;
    SQInteger top_;
  };

  // The failure report: "%s: %s" with the label and the last error as text;
  // nothing when the last error is null. Leaves what it pushed on the stack.
  void ReportError(const char* label);

  // Argument getters: the default for an index outside the stack or a value
  // of another kind; none raises.
  int32_t GetInt(SQInteger idx, int32_t value);
  float GetFloat(SQInteger idx, float value);
  bool GetBool(SQInteger idx, bool value);
  const char* GetString(SQInteger idx, const char* value);

  // Registration and slot writers into the table or class at idx; a failed
  // step is reported under the writer's own label.
  void Func(SQInteger idx, const char* name, SQFUNCTION fn, const char* mask, SQInteger count);
  // No parameter check at all (constructors that sort out their arguments).
  void Func(SQInteger idx, const char* name, SQFUNCTION fn);
  void BindInt(SQInteger idx, const char* name, int32_t value);
  void SetString(SQInteger idx, const char* key, const char* value);
  // An existing slot only: a missing key is not created.
  void AsignInt(SQInteger idx, const char* key, int32_t value);

  // For natives: raises the text (cut to 255 bytes) and returns -1.
  int Throw(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // One letter per stack slot from 1 to the top (see squat.cpp); a type
  // without a letter gives a NUL character.
  std::string Signature();

  // Value serialiser (squat_value.cpp). WriteValue writes the top and leaves
  // the stack as it was; false when a write came up short (also logged).
  bool WriteValue(stream_out& out);
  // Pushes exactly one value; damaged or cut data gives null and false.
  bool ReadValue(stream_in& in);

  // Calls (squat_call.cpp), each inside its own Section, with the root
  // table as this. A closure read from the stream's position, called with
  // the array of args and the array of items: its result as an integer.
  int32_t Call(stream_in& closure, const std::vector<std::string>& args,
               const std::vector<std::string>& items);
  // The same with args only and no result: always 1.
  int32_t Call(stream_in& closure, const std::vector<std::string>& args);
  // The root function of that name with one string: its result when it is a
  // string, else ""; the argument unchanged when an engine error interrupts.
  std::string Call(const char* function, const std::string& argument);

  HSQUIRRELVM vm = nullptr;
  bool owned = false;
  // Where "print" goes on a VM opened with the print hook (set_print_sink in
  // hooks.h); null: the debugger's output. Kept across Reset.
  void (*print_sink)(const char* text) = nullptr;
};

// The process's one VM, opened by its own unit before the script API's.
extern Squat system_vm;

// Opens system_vm (1024 slots, owned) with the compile and runtime error
// hooks, the string, math, io and system libraries, then the print hook and
// the file-failure hook; closing clears the latter.
void system_vm_module_init();
void system_vm_module_exit();
inline constexpr Module kSystemVmUnit{"system VM", system_vm_module_init, system_vm_module_exit, 5};

// Settings in the root table's "Config" and the scripts' hooks, all on
// system_vm; failures are logged and give neutral values.
int32_t get_config(const char* key);
void set_config(const char* key, int32_t value);
// The slot written as set_config writes it, without "SaveConfig": what the
// engine shows for this run, which the game need not store. Nothing, and no
// log line, before the game has made "Config".
void assign_config(const char* key, int32_t value);
std::string call_script_hook(const char* function, const std::string& argument);
