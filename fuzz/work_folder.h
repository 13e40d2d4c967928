// The folder a fuzz target works in: fresh, its own, and removed with all in
// it at exit. Its error log leads nowhere, and says nothing on stderr, as
// every refused input logs a line; corpus and artifact paths must therefore
// be absolute (fuzz/replay passes them so).
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/error_log.h"

namespace fuzz {

// The log's lines kept off stderr: a campaign refuses millions of inputs,
// each with its line. Call it from LLVMFuzzerInitialize (entering the work
// folder does).
inline void quiet_log() { show_log_on_stderr(false); }

inline std::string& work_folder() {
  static std::string path;
  return path;
}

// Makes /tmp/NAME-XXXXXX and moves into it; aborts when it cannot.
inline const std::string& enter_work_folder(const char* name) {
  std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0 || symlink("/dev/null", "ERROR.txt") != 0)
    std::abort();
  work_folder() = pattern;
  quiet_log();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(work_folder(), ignored);
  });
  return work_folder();
}

}  // namespace fuzz
