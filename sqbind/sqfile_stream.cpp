// sqfile_stream: a script's io-library file as an engine stream.
#include "sqbind/sqfile_stream.h"

int32_t sqfile_stream::read(void* dst, int32_t count) {
  // A zero or negative count returns 0 without calling the io library, so nothing is read.
  if (count <= 0) return 0;
  return sqstd_fread(dst, 1, count, file_);
}

int32_t sqfile_stream::write(const void* src, int32_t count) {
  if (count <= 0) return 0;
  return sqstd_fwrite(const_cast<void*>(src), 1, count, file_);
}

int32_t sqfile_stream::size() const {
  // The length is found by seeking to the end and back to the saved position, so a caller's read
  // position is unchanged by asking the size.
  if (size_ == 0) {
    const SQInteger position = sqstd_ftell(file_);
    sqstd_fseek(file_, 0, SQ_SEEK_END);
    size_ = sqstd_ftell(file_);
    sqstd_fseek(file_, position, SQ_SEEK_SET);
  }
  return size_;
}

int32_t sqfile_stream::tell() const { return sqstd_ftell(file_); }

void sqfile_stream::seek(int32_t position) { sqstd_fseek(file_, position, SQ_SEEK_SET); }

void sqfile_stream::skip(int32_t count) { sqstd_fseek(file_, count, SQ_SEEK_CUR); }
