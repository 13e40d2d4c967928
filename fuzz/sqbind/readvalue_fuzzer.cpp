// Fuzz target: arbitrary bytes as a saved script value ("Load" reading a save
// file a player was given); whatever is read is written back and read again,
// which must then succeed and use every byte written.
#include <cstdint>
#include <cstdlib>

#include "foundation/memory_stream.h"
#include "sqbind/squat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // One VM for every run: opening one costs more than most inputs.
  static Squat squat(sq_open(1024), true);
  sq_settop(squat.vm, 0);
  memory_in in(data, static_cast<int32_t>(size));
  squat.ReadValue(in);
  if (sq_gettop(squat.vm) != 1) std::abort();
  buffer_io out;
  if (!squat.WriteValue(out)) std::abort();
  if (sq_gettop(squat.vm) != 1) std::abort();
  out.seek(0);
  if (!squat.ReadValue(out) || out.rest() != 0) std::abort();
  return 0;
}
