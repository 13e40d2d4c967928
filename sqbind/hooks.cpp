// The VM's hooks: compile errors, runtime errors and "print" (see hooks.h).
#include "sqbind/hooks.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/error.h"

namespace {

void debugger_output(const char* text) {
  if (debugger_present()) std::fputs(text, stderr);
}

PrintSink print_sink = debugger_output;

}  // namespace

void set_print_sink(PrintSink sink) { print_sink = sink ? sink : debugger_output; }

void compile_error_hook(HSQUIRRELVM, const SQChar* description, const SQChar* source, SQInteger line,
                        SQInteger) {
  log_message("compile error: %s(%d) %s", source ? source : "", line, description ? description : "");
}

SQInteger runtime_error_hook(HSQUIRRELVM vm) {
  // Called as a function: the error object is the argument after this.
  if (sq_gettype(vm, -1) == OT_NULL) return 0;
  SQStackInfos si{};
  if (SQ_SUCCEEDED(sq_stackinfos(vm, 1, &si))) {
    log_message("error on: %s %s(%d)", si.source ? si.source : "", si.funcname ? si.funcname : "",
                si.line);
  } else {
    log_message("error on: %s %s(%d)", "", "", 0);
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
  print_sink(pad);
}
