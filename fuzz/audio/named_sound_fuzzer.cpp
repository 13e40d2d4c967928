// A sound opened as the resource lookup opens one, with its file name: the
// walk over the Ogg pages that says what a damaged file is, then the decoder
// on the same bytes, plain and looping. Every input must end in a logged
// refusal or a sound that plays, never a crash or a hang.
#include <cstdint>
#include <exception>
#include <vector>

#include "audio/ogg_check.h"
#include "audio/sound.h"
#include "foundation/memory_stream.h"
#include "fuzz/work_folder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_work_folder("named_sound_fuzzer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const auto n = static_cast<int32_t>(size);
  // The walker alone, from the file's start and from its end (a sound that
  // starts at the end of its archive entry is an empty one).
  {
    memory_in in(data, n);
    check_ogg_file(in, 0);
    check_ogg_file(in, n);
  }
  Sound sound;
  proxy_in in(smart_ptr<stream_in>(new memory_in(data, n)));
  sound.Open(in);
  sound.file_name = "sound/se/fuzz";
  try {
    sound.Prepare();
  } catch (const std::exception&) {
    return 0;
  }
  std::vector<char> buffer(8192);
  for (int i = 0; i < 24; ++i) {
    try {
      if (!sound.Read(buffer.data(), static_cast<int32_t>(buffer.size()), i >= 12) && i < 12) i = 11;
    } catch (const std::exception&) {
      if (i < 12) i = 11;
    }
  }
  return 0;
}
