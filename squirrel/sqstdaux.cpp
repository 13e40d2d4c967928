// sqstdaux.cpp - error handlers that print the error, the call stack and the locals.
#include "sqstdaux.h"

#include <cstdio>
#include <cstring>

// Every frame is listed, as the reference lists them, unless `shorten`: a
// runaway recursion is 200,000 deep, and its ends say where it started and
// where it ran away, the middle only how deep it went.
static void print_callstack(HSQUIRRELVM v, bool shorten) {
  SQPRINTFUNCTION pf = sq_getprintfunc(v);
  if (!pf) return;
  SQStackInfos si;
  pf(v, "\nCALLSTACK\n");
  SQInteger levels = 0;
  while (SQ_SUCCEEDED(sq_stackinfos(v, levels + 1, &si))) levels++;
  const SQInteger kListed = 100, kEnds = 10;
  for (SQInteger level = 1; level <= levels; level++) {
    if (shorten && levels > kListed && level == kEnds + 1) {
      pf(v, "... %d more frames ...\n", (int)(levels - 2 * kEnds));
      level = levels - kEnds;
      continue;
    }
    sq_stackinfos(v, level, &si);
    const SQChar* fn = si.funcname ? si.funcname : "unknown";
    const SQChar* src = si.source ? si.source : "unknown";
    pf(v, "*FUNCTION [%s()] %s line [%d]\n", fn, src, (int)si.line);
  }
  pf(v, "\nLOCALS\n");
  // The reference's dump shows a bool as the truth of the last integer shown
  // before it (true before any), not as its own value; logs read alike.
  SQInteger i = 1;
  for (SQInteger level = 0; level < 10; level++) {
    SQUnsignedInteger seq = 0;
    while (const SQChar* name = sq_getlocal(v, (SQUnsignedInteger)level, seq)) {
      seq++;
      switch (sq_gettype(v, -1)) {
        case OT_NULL: pf(v, "[%s] NULL\n", name); break;
        case OT_INTEGER: {
          sq_getinteger(v, -1, &i);
          pf(v, "[%s] %d\n", name, (int)i);
          break;
        }
        case OT_FLOAT: {
          SQFloat f;
          sq_getfloat(v, -1, &f);
          pf(v, "[%s] %.14g\n", name, (double)f);
          break;
        }
        case OT_USERPOINTER: pf(v, "[%s] USERPOINTER\n", name); break;
        case OT_STRING: {
          const SQChar* s;
          sq_getstring(v, -1, &s);
          pf(v, "[%s] \"%s\"\n", name, s);
          break;
        }
        case OT_TABLE: pf(v, "[%s] TABLE\n", name); break;
        case OT_ARRAY: pf(v, "[%s] ARRAY\n", name); break;
        case OT_CLOSURE: pf(v, "[%s] CLOSURE\n", name); break;
        case OT_NATIVECLOSURE: pf(v, "[%s] NATIVECLOSURE\n", name); break;
        case OT_GENERATOR: pf(v, "[%s] GENERATOR\n", name); break;
        case OT_USERDATA: pf(v, "[%s] USERDATA\n", name); break;
        case OT_THREAD: pf(v, "[%s] THREAD\n", name); break;
        case OT_CLASS: pf(v, "[%s] CLASS\n", name); break;
        case OT_INSTANCE: pf(v, "[%s] INSTANCE\n", name); break;
        case OT_WEAKREF: pf(v, "[%s] WEAKREF\n", name); break;
        case OT_BOOL: pf(v, "[%s] %s\n", name, i ? "true" : "false"); break;
        default: break;
      }
      sq_pop(v, 1);
    }
  }
}

void sqstd_printcallstack(HSQUIRRELVM v) { print_callstack(v, false); }

static SQInteger aux_printerror(HSQUIRRELVM v) {
  SQPRINTFUNCTION pf = sq_getprintfunc(v);
  if (pf) {
    const SQChar* err = nullptr;
    if (sq_gettop(v) >= 2 && SQ_SUCCEEDED(sq_getstring(v, 2, &err)))
      pf(v, "\nAN ERROR HAS OCCURED [%s]\n", err);
    else
      pf(v, "\nAN ERROR HAS OCCURED [unknown]\n");
    // The reference never survives these two, so there is no listing to
    // match; any other error it lists frame by frame at any depth.
    const bool runaway = err && (std::strcmp(err, "stack overflow") == 0 || std::strcmp(err, SQ_OUT_OF_MEMORY) == 0);
    print_callstack(v, runaway);
  }
  return 0;
}

static void aux_compiler_error(HSQUIRRELVM v, const SQChar* desc, const SQChar* source, SQInteger line,
                               SQInteger column) {
  SQPRINTFUNCTION pf = sq_getprintfunc(v);
  if (pf) pf(v, "%s line = (%d) column = (%d) : error %s\n", source, (int)line, (int)column, desc);
}

void sqstd_seterrorhandlers(HSQUIRRELVM v) {
  sq_setcompilererrorhandler(v, aux_compiler_error);
  sq_newclosure(v, aux_printerror, 0);
  sq_seterrorhandler(v);
}
