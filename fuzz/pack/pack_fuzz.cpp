// Opens an archive made of the fuzzer's bytes (built for the test key) and
// reads every entry its index lists, then looks a few names up by hash.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "foundation/buffer.h"
#include "foundation/file_stream.h"
#include "pack/pack_loader.h"

namespace {

std::string work_dir;
std::string archive_path;

void remove_work_dir() {
  unlink(archive_path.c_str());
  unlink((work_dir + "/ERROR.txt").c_str());
  rmdir(work_dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Each bad input logs a line: send the log nowhere and keep the archive in
  // a folder of our own.
  char dir[] = "/tmp/pack-fuzz-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0 || symlink("/dev/null", "ERROR.txt") != 0) abort();
  work_dir = dir;
  archive_path = work_dir + "/fuzz.dat";
  std::atexit(remove_work_dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(archive_path.c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) abort();

  PackLoader loader;
  if (!loader.Open(archive_path.c_str(), "TestKey-01")) return 0;
  for (const auto& [folder, table] : loader.index()) {
    for (const auto& [name, offset] : table) {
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
