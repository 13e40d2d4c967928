// Loads a sound record from the fuzzer's bytes: a record that ends early must
// end in the runtime error, never a read past what the stream gave. No sound
// file exists, so the named music and ambient sound stay silent.
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "audio/audio_module.h"
#include "audio/sound_channels.h"
#include "audio/sound_port.h"
#include "audio/sound_record.h"
#include "foundation/memory_stream.h"
#include "fuzz/work_folder.h"
#include "pack/pack_storage.h"
#include "tests/support/units.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_work_folder("record_fuzzer");
  // Started for the whole run, as the program keeps them.
  test::keep_units({kSoundUnit, kResourceStoreUnit, kSoundCommandsUnit});
  set_sound_thread_enabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  memory_in in(data, static_cast<int32_t>(size));
  try {
    load_sound(in);
  } catch (const std::exception&) {
  }
  buffer_io out;
  save_sound(out);
  return 0;
}
