// The VM's hooks: compile errors, runtime errors, "print" and file failures (see hooks.h).
#include "sqbind/hooks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/codepage.h"
#include "foundation/error.h"
#include "foundation/error_log.h"
#include "foundation/run_failure.h"
#include "sqbind/script_memory.h"
#include "sqbind/squat.h"

// On system_vm, the one VM (and its threads) the print hook is installed on.
void set_print_sink(PrintSink sink) { system_vm.print_sink = sink; }

void compile_error_hook(HSQUIRRELVM vm, const SQChar* description, const SQChar* source, SQInteger line,
                        SQInteger) {
  log_message("compile error: %s(%d) %s", source ? source : "", line, description ? description : "");
  // Memory running out is more than the game's own fault: the run ends as a
  // failure. The log's lines have said it on stderr, with its place.
  if (description && std::strcmp(description, SQ_OUT_OF_MEMORY) == 0) {
    log_script_memory(vm);
    note_failed_run();
  }
}

SQInteger runtime_error_hook(HSQUIRRELVM vm) {
  // Called as a function: the error object is the argument after this.
  if (sq_gettype(vm, -1) == OT_NULL) return 0;
  SQStackInfos si{};
  if (!SQ_SUCCEEDED(sq_stackinfos(vm, 1, &si))) si = SQStackInfos{};
  const char* source = si.source ? si.source : "";
  const char* function = si.funcname ? si.funcname : "";
  log_message("error on: %s %s(%d)", source, function, si.line);
  const SQChar* text = nullptr;
  if (sq_gettype(vm, -1) == OT_STRING && SQ_SUCCEEDED(sq_getstring(vm, -1, &text)) &&
      std::strcmp(text, SQ_OUT_OF_MEMORY) == 0) {
    log_script_memory(vm);
    note_failed_run();
  }
  return 0;
}

void print_hook(HSQUIRRELVM vm, const SQChar* format, ...) {
  const SQInteger size = 2048;
  SQChar* pad = sq_getscratchpad(vm, size);
  va_list args;
  va_start(args, format);
  std::vsnprintf(pad, size, format, args);
  va_end(args);
  (system_vm.print_sink ? system_vm.print_sink : debugger_output)(pad);
}

// The library names files as the system does (UTF-8); the log is CP932.
void file_failure_hook(const SQChar* text) { log_message("%s", utf8_to_cp932(text).c_str()); }
