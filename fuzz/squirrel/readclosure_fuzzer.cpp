// Fuzz target: arbitrary bytes as a serialised closure; whatever loads is run.
#include <cstdint>
#include <cstring>

#include "squirrel/squirrel.h"

namespace {

struct Stream {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

SQInteger Read(SQUserPointer up, SQUserPointer buf, SQInteger n) {
  Stream* s = static_cast<Stream*>(up);
  size_t k = s->size - s->pos < (size_t)n ? s->size - s->pos : (size_t)n;
  std::memcpy(buf, s->data + s->pos, k);
  s->pos += k;
  return (SQInteger)k;
}

void Quiet(HSQUIRRELVM, const SQChar*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HSQUIRRELVM v = sq_open(1024);
  sq_setprintfunc(v, Quiet);
  sq_setstepbudget(v, 20000);  // loops and recursion in generated code end
  sq_setmaxstringlength(v, 1 << 16);  // small enough that error messages quoting strings stay quick
  Stream s{data, size, 0};
  if (SQ_SUCCEEDED(sq_readclosure(v, Read, &s))) {
    sq_pushroottable(v);
    sq_call(v, 1, SQFalse, SQFalse);
  }
  // The VM stays usable after anything the stream did.
  const char* probe = "return 1 + 1;";
  if (SQ_SUCCEEDED(sq_compilebuffer(v, probe, (SQInteger)std::strlen(probe), "probe", SQFalse))) {
    sq_pushroottable(v);
    sq_call(v, 1, SQTrue, SQFalse);
  }
  sq_close(v);
  return 0;
}
