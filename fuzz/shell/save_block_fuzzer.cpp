// Save data blocks from the fuzzer are loaded, with two registered records
// that read a few bytes each; a block that loads must save again. Errors are
// fine; crashes, hangs and unbounded memory are not.
#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "foundation/memory_stream.h"
#include "fuzz/shell/fuzz_shell.h"
#include "shell/save_block.h"

namespace {

uint8_t record[2][4];

template <int N>
void save_record(stream_out& out) {
  out.write(record[N], 4);
}
template <int N>
std::function<void()> read_record(stream_in& in) {
  uint8_t bytes[4];
  if (in.read(bytes, 4) != 4) throw std::runtime_error("short record");
  return [b = std::to_array(bytes)] { std::copy(b.begin(), b.end(), record[N]); };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_shell("save-block-fuzz");
  register_save_record({"sound", save_record<0>, read_record<0>});
  register_save_record({"stage", save_record<1>, read_record<1>});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  memory_in in(data, static_cast<int32_t>(size));
  if (load_state(in)) {
    buffer_io out;
    if (!save_state(out)) std::abort();
  }
  return 0;
}
