// The hooks the VM calls: compile errors, runtime errors (a native closure
// installed as the error handler) and "print"; and the io library's file
// failures.
#pragma once
#include "squirrel/squirrel.h"

void compile_error_hook(HSQUIRRELVM vm, const SQChar* description, const SQChar* source, SQInteger line,
                        SQInteger column);
SQInteger runtime_error_hook(HSQUIRRELVM vm);
void print_hook(HSQUIRRELVM vm, const SQChar* format, ...);
// A file a script could not create, write, rename or remove: the library's
// line, with the reason, to the error log.
void file_failure_hook(const SQChar* text);

// Where printed text goes: the debugger's output (stderr while a tracer is
// attached) unless a test puts its own sink here; null restores it.
using PrintSink = void (*)(const char* text);
void set_print_sink(PrintSink sink);
