// Persistent data files from the fuzzer are loaded; whatever marks load must
// write out again and read back to the same marks. Errors are fine; crashes,
// hangs and unbounded memory are not.
#include <cstdint>
#include <cstdlib>

#include "foundation/memory_stream.h"
#include "fuzz/shell/fuzz_shell.h"
#include "shell/static_data.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_shell("static-data-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  clear_read_marks();
  memory_in in(data, static_cast<int32_t>(size));
  try {
    read_static_data(in);
  } catch (...) {
  }
  ReadMarks loaded = read_marks();
  buffer_io out;
  write_read_marks(out);
  clear_read_marks();
  out.seek(0);
  read_read_marks(out);
  // Scripts without marks and the empty name are not written.
  std::erase_if(loaded, [](const auto& entry) { return entry.first.empty() || entry.second.empty(); });
  if (read_marks() != loaded) std::abort();
  return 0;
}
