// Opens a sound on the fuzzer's bytes, prepares it and reads it, plain and
// looping: every damaged file must end in the decoder's error, never a crash
// or a hang.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

#include "audio/sound.h"
#include "foundation/memory_stream.h"
#include "fuzz/work_folder.h"

// libvorbisfile's own known leak on some chained files is suppressed by
// tools/lsan.supp with the full unwinder (LSAN_OPTIONS, as fuzz/replay sets
// them): run by hand, set them too.

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_work_folder("sound_fuzzer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Sound sound;
  proxy_in in(smart_ptr<stream_in>(new memory_in(data, static_cast<int32_t>(size))));
  sound.Open(in);
  try {
    sound.Prepare();
  } catch (const std::exception&) {
    return 0;
  }
  // Plain reads to the end (at most 16), then looping reads, then a seek back
  // and more looping reads.
  std::vector<char> buffer(8192);
  for (int i = 0; i < 32; ++i) {
    try {
      if (i == 24) sound.loader->Seek(0);
      if (!sound.Read(buffer.data(), static_cast<int32_t>(buffer.size()), i >= 16) && i < 16) i = 15;
    } catch (const std::exception&) {
      if (i < 16) i = 15;
    }
  }
  return 0;
}
