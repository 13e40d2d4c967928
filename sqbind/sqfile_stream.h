// A stream of the engine's family over a file that a script opened with the
// io library, so the engine's readers and writers can work on it. The file
// object keeps the handle and closes it; this stream closes nothing.
#pragma once
#include <cstdint>

#include "foundation/stream.h"
#include "squirrel/sqstdio.h"

class sqfile_stream : public stream_in, public stream_out {
public:
  // Named as the script opened the file, for the error log.
  explicit sqfile_stream(SQFILE file) : file_(file) { name_ = sqstd_fname(file); }

  int32_t read(void* dst, int32_t count) override;
  int32_t size() const override;
  int32_t tell() const override;
  int32_t rest() const override { return size() - tell(); }
  // Failures show in the position, as the io library leaves it.
  void seek(int32_t position) override;
  void skip(int32_t count) override;
  int32_t write(const void* src, int32_t count) override;

private:
  SQFILE file_;
  // Measured on first use; an empty file is measured again every time.
  mutable int32_t size_ = 0;
};
