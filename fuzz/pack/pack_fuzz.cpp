// Opens an archive made of the fuzzer's bytes (built for the test key) and
// reads every entry its index lists, then looks a few names up by hash.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "foundation/buffer.h"
#include "foundation/file_stream.h"
#include "fuzz/work_folder.h"
#include "pack/pack_loader.h"

namespace {

std::string archive_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Each bad input logs a line: send the log nowhere and keep the archive in
  // a folder of our own.
  archive_path = fuzz::enter_work_folder("pack-fuzz") + "/fuzz.dat";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(archive_path.c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) abort();

  PackLoader loader;
  if (!loader.Open(archive_path.c_str(), "TestKey-01")) return 0;
  for (const auto& [folder, table] : loader.index()) {
    for (const auto& [name, entry] : table) {
      const uint64_t offset = entry.offset;
      try {
        file_in in(archive_path);
        set_file_position(in, offset);
        Buffer out;
        loader.ReadBlock(in, out, size > offset ? size - offset : 0);
      } catch (const std::runtime_error&) {
      }
    }
  }
  for (const char* name : {"start.txt", "a.png", "BG01.PNG"}) {
    try {
      Buffer out;
      loader.Find("script", name, out);
      loader.Find("image/back", name, out);
    } catch (const std::runtime_error&) {
    }
  }
  return 0;
}
