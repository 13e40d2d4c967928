// sq.cpp - command-line interpreter: runs one script file, its VM on the
// engine's block pool as the engine's own VMs are.
#include <malloc.h>

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "foundation/block_pool.h"
#include "squirrel/sqstdaux.h"
#include "squirrel/sqstdblob.h"
#include "squirrel/sqstdio.h"
#include "squirrel/sqstdmath.h"
#include "squirrel/sqstdstring.h"
#include "squirrel/sqstdsystem.h"
#include "squirrel/squirrel.h"

// Standard libraries register here as they exist (see the marked spot in main).

static_assert(kZeroedBlock == SQ_ALLOC_ZEROED, "the pool takes the VM's request for zeroed blocks");

static void PrintFunc(HSQUIRRELVM, const SQChar* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stdout, fmt, ap);
  va_end(ap);
}

static bool ReadFile(const char* path, std::string& out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return true;
}

static void PrintLastError(HSQUIRRELVM v) {
  sq_getlasterror(v);
  const SQChar* err = nullptr;
  if (SQ_SUCCEEDED(sq_getstring(v, -1, &err)))
    std::printf("Error [%s]\n", err);
  else
    std::printf("Error [unknown]\n");
  sq_pop(v, 1);
}

// Copies the named slots of the table on top into the table below it.
static void CopySlots(HSQUIRRELVM v, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    sq_pushstring(v, name, -1);
    sq_pushstring(v, name, -1);
    sq_get(v, -3);
    sq_newslot(v, -4, SQFalse);
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sq FILE [args...]\n");
    return 2;
  }
  std::string src;
  if (!ReadFile(argv[1], src)) {
    std::fprintf(stderr, "sq: cannot open '%s'\n", argv[1]);
    return 2;
  }
  // A UTF-8 byte order mark or a #! line is not part of the program.
  if (src.size() >= 3 && (unsigned char)src[0] == 0xEF && (unsigned char)src[1] == 0xBB &&
      (unsigned char)src[2] == 0xBF)
    src.erase(0, 3);
  // Keep freed blocks for reuse: scripts that build and drop big arrays and
  // tables would otherwise pay for fresh pages every time.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
  HSQUIRRELVM v = sq_openwithalloc(1024, block_pool_realloc, nullptr);
  sq_setprintfunc(v, PrintFunc);
  sq_pushroottable(v);
  // --- standard libraries: registered here ---
  // The blob library goes in by way of a scratch table so that swap2 can
  // follow the system library: that insertion order leaves the root table in
  // the reference shell's layout, which decides the order scripts iterate it in.
  sq_newtable(v);
  sqstd_register_bloblib(v);
  CopySlots(v, {"blob", "castf2i", "casti2f", "swap4", "swapfloat"});
  sq_push(v, -2);
  sqstd_register_iolib(v);
  sqstd_register_systemlib(v);
  sq_pop(v, 1);
  CopySlots(v, {"swap2"});
  sq_pop(v, 1);
  sqstd_register_mathlib(v);
  sqstd_register_stringlib(v);
  // The arguments after the file name reach the script as ARGS, not as parameters.
  sq_pushstring(v, "ARGS", -1);
  sq_newarray(v, 0);
  for (int i = 2; i < argc; i++) {
    sq_pushstring(v, argv[i], -1);
    sq_arrayappend(v, -2);
  }
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  sqstd_seterrorhandlers(v);
  int status = 0;
  if (SQ_FAILED(sq_compilebuffer(v, src.data(), (SQInteger)src.size(), argv[1], SQTrue))) {
    PrintLastError(v);
    status = 1;
  } else {
    sq_pushroottable(v);
    if (SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue))) {
      PrintLastError(v);
      status = 1;
    }
    sq_pop(v, 1);
  }
  std::fflush(stdout);
  sq_close(v);
  return status;
}
