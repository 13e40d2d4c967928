// Stage records from the fuzzer are loaded; a record that loads must save
// again into bytes that load to the same stage. Errors are fine, crashes,
// hangs and unbounded allocations are not.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "foundation/memory_stream.h"
#include "fuzz/work_folder.h"
#include "stage/stage_module.h"
#include "stage/stage_record.h"
#include "tests/support/quiet_hooks.h"
#include "tests/support/units.h"

namespace {


std::string save() {
  buffer_io out;
  save_stage(out);
  return std::string(out.bytes().begin(), out.bytes().end());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_work_folder("stage-fuzz");
  test::keep_units({kStageUnit, kSystemVmUnit});
  test::install_quiet_hooks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  memory_in in(data, static_cast<int32_t>(size));
  try {
    load_stage(in);
  } catch (const std::exception&) {
    return 0;
  }
  const std::string first = save();
  memory_in again(first.data(), static_cast<int32_t>(first.size()));
  load_stage(again);
  if (save() != first) std::abort();
  return 0;
}
