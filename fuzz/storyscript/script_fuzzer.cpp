// A story script from the fuzzer is compiled and run for a bounded number of
// steps; "call" and "load" reach the same input under any name. Errors are
// fine, crashes, hangs and unbounded allocations are not.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "foundation/memory_stream.h"
#include "fuzz/storyscript/story_host.h"
#include "fuzz/work_folder.h"
#include "storyscript/script.h"

namespace {

// The game's commands: the result is the first word's length.
class Words : public fuzz::WordsCommand {
public:
  void Execute(Instance& instance, Param& param) override {
    instance.SetResult(static_cast<int32_t>(param.Get(Text{"0"}).size()));
  }
};

void setup() { fuzz::register_story_commands<Words>(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_work_folder("storyscript-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  if (size > 1 << 16) return 0;
  const std::string source(reinterpret_cast<const char*>(data), size);
  fuzz::StoryHost host(source);
  try {
    host.Jump("start");
    for (int step = 0; step < 2000 && host.instances.size() < 50; ++step) {
      if (!host.Step() && host.instances.empty()) break;
      if (step == 1000) {
        buffer_io saved;
        host.Save(saved);
        saved.seek(0);
        host.Load(saved);
      }
    }
  } catch (const std::exception&) {
  }
  // The same bytes as a damaged save block.
  try {
    memory_in in(data, static_cast<int32_t>(size));
    host.Load(in);
  } catch (const std::exception&) {
  }
  return 0;
}
