// The three hooks the VM calls: compile errors, runtime errors (a native
// closure installed as the error handler) and "print".
#pragma once
#include "squirrel/squirrel.h"

void compile_error_hook(HSQUIRRELVM vm, const SQChar* description, const SQChar* source, SQInteger line,
                        SQInteger column);
SQInteger runtime_error_hook(HSQUIRRELVM vm);
void print_hook(HSQUIRRELVM vm, const SQChar* format, ...);

// Where printed text goes: the debugger's output (stderr while a tracer is
// attached) unless a test puts its own sink here; null restores it.
using PrintSink = void (*)(const char* text);
void set_print_sink(PrintSink sink);
