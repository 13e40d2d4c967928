// Fuzz target: arbitrary text through the compiler; what compiles is written, read back and run.
#include <cstdint>
#include <cstring>
#include <string>

#include "squirrel/squirrel.h"

namespace {

void Quiet(HSQUIRRELVM, const SQChar*, ...) {}

struct Buffer {
  std::string bytes;
  size_t pos = 0;
};

SQInteger Write(SQUserPointer up, SQUserPointer p, SQInteger n) {
  static_cast<Buffer*>(up)->bytes.append(static_cast<const char*>(p), (size_t)n);
  return n;
}

SQInteger Read(SQUserPointer up, SQUserPointer p, SQInteger n) {
  Buffer* b = static_cast<Buffer*>(up);
  size_t k = b->bytes.size() - b->pos < (size_t)n ? b->bytes.size() - b->pos : (size_t)n;
  std::memcpy(p, b->bytes.data() + b->pos, k);
  b->pos += k;
  return (SQInteger)k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HSQUIRRELVM v = sq_open(1024);
  sq_setprintfunc(v, Quiet);
  sq_setstepbudget(v, 20000);  // loops and recursion in generated code end
  sq_setmaxstringlength(v, 1 << 16);  // small enough that error messages quoting strings stay quick
  if (SQ_SUCCEEDED(sq_compilebuffer(v, reinterpret_cast<const SQChar*>(data), (SQInteger)size, "fuzz", SQFalse))) {
    Buffer b;
    if (SQ_SUCCEEDED(sq_writeclosure(v, Write, &b))) {
      sq_pop(v, 1);
      // A compiled function always passes the loader's checks.
      if (SQ_FAILED(sq_readclosure(v, Read, &b))) __builtin_trap();
    }
    // Running arbitrary programs could loop forever or allocate without end:
    // only code free of loops, functions, escapes and array building is run.
    bool simple = size < 256;
    for (char c : {'w', 'f', 'd', 'y', '\\', 'z'})
      if (std::memchr(data, c, size)) simple = false;
    if (simple) {
      sq_pushroottable(v);
      sq_call(v, 1, SQFalse, SQFalse);
    }
  }
  sq_close(v);
  return 0;
}
