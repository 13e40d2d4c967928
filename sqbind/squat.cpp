// Squat, the thin VM wrapper: stack access with every failure logged.
#include "sqbind/squat.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/block_pool.h"
#include "foundation/error.h"
#include "foundation/run_failure.h"
#include "sqbind/hooks.h"
#include "sqbind/script_memory.h"
#include "squirrel/sqstdio.h"
#include "squirrel/sqstdmath.h"
#include "squirrel/sqstdstring.h"
#include "squirrel/sqstdsystem.h"

// The engine's one VM, the binding's only state: empty until the script
// API's init opens it and again after its exit closes it. A handle every
// unit from the shell up reaches by this name, not a unit's own state.
Squat system_vm;

Squat::~Squat() {
  if (owned && vm) sq_close(vm);
}

void Squat::Reset(HSQUIRRELVM vm_, bool owned_) {
  if (owned && vm) sq_close(vm);
  vm = vm_;
  owned = owned_;
}

void Squat::ReportError(const char* label) {
  sq_getlasterror(vm);
  if (sq_gettype(vm, -1) == OT_NULL) return;
  sq_tostring(vm, -1);
  const SQChar* text = "";
  if (SQ_FAILED(sq_getstring(vm, -1, &text)) || !text) text = "";
  log_message("%s: %s", label, text);
}

namespace {

// Negative indices count from the top; either way the slot must exist.
bool on_stack(HSQUIRRELVM vm, SQInteger idx) {
  const SQInteger top = sq_gettop(vm);
  return idx > 0 ? idx <= top : idx < 0 && -idx <= top;
}

// The library's getters also take a bool as a number; ours do not.
bool is_number(HSQUIRRELVM vm, SQInteger idx) {
  if (!on_stack(vm, idx)) return false;
  const SQObjectType type = sq_gettype(vm, idx);
  return type == OT_INTEGER || type == OT_FLOAT;
}

}  // namespace

int32_t Squat::GetInt(SQInteger idx, int32_t value) {
  SQInteger i;
  if (is_number(vm, idx) && SQ_SUCCEEDED(sq_getinteger(vm, idx, &i))) return i;
  return value;
}

float Squat::GetFloat(SQInteger idx, float value) {
  SQFloat f;
  if (is_number(vm, idx) && SQ_SUCCEEDED(sq_getfloat(vm, idx, &f))) return f;
  return value;
}

bool Squat::GetBool(SQInteger idx, bool value) {
  SQBool b;
  if (on_stack(vm, idx) && sq_gettype(vm, idx) == OT_BOOL && SQ_SUCCEEDED(sq_getbool(vm, idx, &b)))
    return b != 0;
  return value;
}

const char* Squat::GetString(SQInteger idx, const char* value) {
  const SQChar* s;
  if (on_stack(vm, idx) && SQ_SUCCEEDED(sq_getstring(vm, idx, &s))) return s;
  return value;
}

namespace {

// Relative indices move as the writers push their key and value.
SQInteger below(SQInteger idx, SQInteger pushed) { return idx < 0 ? idx - pushed : idx; }

}  // namespace

void Squat::Func(SQInteger idx, const char* name, SQFUNCTION fn, const char* mask, SQInteger count) {
  sq_pushstring(vm, name, -1);
  sq_newclosure(vm, fn, 0);
  sq_setnativeclosurename(vm, -1, name);
  sq_setparamscheck(vm, count, mask);
  if (SQ_FAILED(sq_newslot(vm, below(idx, 2), SQFalse))) ReportError("Squat::Func");
}

void Squat::Func(SQInteger idx, const char* name, SQFUNCTION fn) { Func(idx, name, fn, nullptr, 0); }

void Squat::BindInt(SQInteger idx, const char* name, int32_t value) {
  sq_pushstring(vm, name, -1);
  sq_pushinteger(vm, value);
  if (SQ_FAILED(sq_newslot(vm, below(idx, 2), SQFalse))) ReportError("Squat::BindInt");
}

void Squat::SetString(SQInteger idx, const char* key, const char* value) {
  sq_pushstring(vm, key, -1);
  sq_pushstring(vm, value, -1);
  if (SQ_FAILED(sq_newslot(vm, below(idx, 2), SQFalse))) ReportError("Squat::SetString");
}

void Squat::AsignInt(SQInteger idx, const char* key, int32_t value) {
  sq_pushstring(vm, key, -1);
  sq_pushinteger(vm, value);
  if (SQ_FAILED(sq_set(vm, below(idx, 2)))) ReportError("Squat::AsignInt");
}

int Squat::Throw(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return sq_throwerror(vm, text);
}

namespace {

char type_letter(SQObjectType type) {
  switch (type) {
    case OT_NULL: return 'o';
    case OT_BOOL: return 'b';
    case OT_INTEGER: return 'i';
    case OT_FLOAT: return 'f';
    case OT_STRING: return 's';
    case OT_TABLE: return 't';
    case OT_ARRAY: return 'a';
    case OT_USERDATA: return 'u';
    case OT_CLOSURE: return 'c';
    case OT_GENERATOR: return 'g';
    case OT_USERPOINTER: return 'p';
    case OT_THREAD: return 'v';
    case OT_CLASS: return 'y';
    case OT_INSTANCE: return 'x';
    case OT_WEAKREF: return 'r';
    default: return '\0';  // matches none of the signatures callers compare with
  }
}

}  // namespace

std::string Squat::Signature() {
  const SQInteger top = sq_gettop(vm);
  std::string out;
  for (SQInteger i = 1; i <= top; ++i) out += type_letter(sq_gettype(vm, i));
  return out;
}

static_assert(kZeroedBlock == SQ_ALLOC_ZEROED, "the pool takes the VM's request for zeroed blocks");

void system_vm_module_init() {
  // Large hash arrays and stacks in huge pages, freed ones kept for reuse.
  system_vm.Reset(sq_openwithalloc(1024, block_pool_realloc, nullptr), true);
  HSQUIRRELVM vm = system_vm.vm;
  sq_setmemorylimit(vm, script_memory_bound());
  open_script_memory_account(vm);
  // A story command that fails for memory outside any script (a block that
  // cannot be compiled) ends the run; the bound is said there too.
  set_out_of_memory_detail([] { log_script_memory(system_vm.vm); });
  sq_setcompilererrorhandler(vm, compile_error_hook);
  sq_newclosure(vm, runtime_error_hook, 0);
  sq_seterrorhandler(vm);
  Squat::Section section(system_vm);
  sq_pushroottable(vm);
  sqstd_register_stringlib(vm);
  sqstd_register_mathlib(vm);
  sqstd_register_iolib(vm);
  sqstd_register_systemlib(vm);
  sq_setprintfunc(vm, print_hook);
  sqstd_setfilefailurehook(file_failure_hook);
}

void system_vm_module_exit() {
  close_script_memory_account();
  set_out_of_memory_detail(nullptr);
  sqstd_setfilefailurehook(nullptr);
  system_vm.Reset(nullptr, false);
}
