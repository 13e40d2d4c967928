// sqcompiler.h - compiles source text to a function prototype.
#pragma once

#include <string>

#include "sqobject.h"

struct SQVM;

// Returns false and sets err (message, line, column) on a compile error.
struct SQCompileResult {
  SQObjectPtr func;
  std::string error;
  SQInteger line = 0, column = 0;
};

bool sq_compilesource(SQVM* vm, SQLEXREADFUNC rg, SQUserPointer up, const char* sourcename, bool debuginfo,
                      SQCompileResult& out);
