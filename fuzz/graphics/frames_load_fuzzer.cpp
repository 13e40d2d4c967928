// Any bytes through Frames::Load: every format's reader, its size checks and
// its error paths. A refused file is fine; a crash, a leak or a hang is not.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "foundation/memory_stream.h"
#include "fuzz/work_folder.h"
#include "graphics/image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_work_folder("frames_load_fuzzer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 24) return 0;
  memory_in in(data, static_cast<int32_t>(size));
  Frames frames;
  try {
    frames.Load(in);
  } catch (const std::exception&) {
  }
  // Whatever the reader left must be self-consistent.
  for (const Frame& frame : frames)
    if (frame.Data() && frame.Size() != frame.Pitch() * frame.Height()) __builtin_trap();
  return 0;
}
