// Replacing a file whole: the bytes go to a temporary file in the same folder,
// which commit() flushes to disk and renames over the target. Until then, and
// whenever anything fails, the old file stays as it was.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/stream.h"

class file_replace : public stream_out {
public:
  // Creates the temporary file; raises "FIO error: %s" when it cannot.
  explicit file_replace(const std::string& path);
  // Without a commit the temporary file is removed.
  ~file_replace() override;

  int32_t write(const void* src, int32_t count) override;
  int32_t size() const override { return written_; }
  int32_t rest() const override { return 0; }
  int32_t tell() const override { return written_; }
  void seek(int32_t) override;
  void skip(int32_t) override;
  // fsync, close and rename; raises "FIO error: %s" on any failure.
  void commit();
  // The temporary file's system path (for tests).
  const std::string& temporary_path() const { return temp_; }

private:
  [[noreturn]] void fail();
  std::string target_, temp_;
  int fd_ = -1;
  int32_t written_ = 0;
};

// Removes the temporary files that replacing path left behind when the
// process was killed in the middle (path followed by "." and six letters or
// digits); other files are left alone.
void remove_stale_replacements(const std::string& path);

// True when a file can be created in the folder (the probe is removed again).
// Logs nothing: a refusal is an answer here, not an error.
bool folder_takes_files(const std::string& folder);
