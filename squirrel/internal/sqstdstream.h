// sqstdstream.h - the stream behind blob and file objects, and the methods they share.
#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "sqmem.h"
#include "sqstdio.h"
#include "squirrel.h"

namespace sqstd {

// To the host's file-failure hook (sqstd_setfilefailurehook), when one is set:
// "NAME: WHAT: REASON", the name (a script's) converted as a path, the reason
// strerror's text for an errno value.
void tell_file_failure(const std::string& name, const std::string& what, const char* reason);
void tell_file_failure(const std::string& name, const std::string& what, int error);

class Stream {
public:
  virtual ~Stream() = default;
  // Read and Write return the number of bytes moved.
  virtual SQInteger Read(void* buffer, SQInteger size) = 0;
  virtual SQInteger Write(const void* buffer, SQInteger size) = 0;
  virtual SQInteger Flush() = 0;  // 0 on success
  virtual SQInteger Tell() = 0;
  virtual SQInteger Len() = 0;
  virtual SQInteger Seek(SQInteger offset, SQInteger origin) = 0;  // 0 on success
  virtual bool IsValid() = 0;
  virtual bool EOS() = 0;
  // The last write or resize failed for want of memory.
  virtual bool OutOfMemory() { return false; }
};

// A byte buffer that grows when written past its end, its bytes counted
// under its VM's memory bound.
class Blob : public Stream {
public:
  explicit Blob(HSQUIRRELVM v, SQInteger size = 0);
  Blob(const Blob& other);
  Blob& operator=(const Blob&) = delete;
  SQInteger Read(void* buffer, SQInteger size) override;
  SQInteger Write(const void* buffer, SQInteger size) override;
  SQInteger Flush() override { return 0; }
  SQInteger Tell() override { return pos_; }
  SQInteger Len() override { return static_cast<SQInteger>(data_.size()); }
  SQInteger Seek(SQInteger offset, SQInteger origin) override;
  bool IsValid() override { return true; }
  bool EOS() override { return pos_ >= Len(); }
  bool OutOfMemory() override { return out_of_memory_; }

  bool Resize(SQInteger size);  // false when the size is negative or cannot be held
  void Swap2();
  void Swap4();
  unsigned char* Data() { return data_.data(); }

private:
  bool Grow(SQInteger size);

  std::vector<unsigned char, SQStlAlloc<unsigned char>> data_;
  SQInteger pos_ = 0;
  bool out_of_memory_ = false;
};

// A C stdio stream. Reads and writes may alternate freely: the position is re-established
// between them, as C requires.
class File : public Stream {
public:
  File(FILE* fp, bool owns_fp) : fp_(fp), owns_fp_(owns_fp) {}
  ~File() override { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  SQInteger Read(void* buffer, SQInteger size) override {
    if (fp_ == nullptr || size <= 0) return 0;
    Switch(kReading);
    return static_cast<SQInteger>(std::fread(buffer, 1, size, fp_));
  }
  SQInteger Write(const void* buffer, SQInteger size) override {
    if (fp_ == nullptr || size <= 0) return 0;
    Switch(kWriting);
    const SQInteger written = static_cast<SQInteger>(std::fwrite(buffer, 1, size, fp_));
    if (written < size) WriteFailed();
    return written;
  }
  SQInteger Flush() override {
    if (fp_ == nullptr) return -1;
    if (std::fflush(fp_) == 0) return 0;
    WriteFailed();
    return -1;
  }
  SQInteger Tell() override { return fp_ != nullptr ? static_cast<SQInteger>(std::ftell(fp_)) : -1; }
  SQInteger Len() override {
    long pos = fp_ != nullptr ? std::ftell(fp_) : -1;
    if (pos < 0) return -1;
    last_ = kNone;
    if (std::fseek(fp_, 0, SEEK_END) != 0) return -1;
    long len = std::ftell(fp_);
    std::fseek(fp_, pos, SEEK_SET);
    return static_cast<SQInteger>(len);
  }
  SQInteger Seek(SQInteger offset, SQInteger origin) override {
    if (fp_ == nullptr) return -1;
    int whence;
    switch (origin) {
      case SQ_SEEK_SET: whence = SEEK_SET; break;
      case SQ_SEEK_CUR: whence = SEEK_CUR; break;
      case SQ_SEEK_END: whence = SEEK_END; break;
      default: return -1;
    }
    last_ = kNone;
    return std::fseek(fp_, offset, whence) == 0 ? 0 : -1;
  }
  bool IsValid() override { return fp_ != nullptr; }
  bool EOS() override {
    if (fp_ == nullptr) return true;
    SQInteger pos = Tell(), len = pos >= 0 ? Len() : -1;
    return len >= 0 ? pos >= len : std::feof(fp_) != 0;
  }
  // What the buffer still held is lost when the close fails: told as a write.
  void Close() {
    if (fp_ != nullptr && owns_fp_ && std::fclose(fp_) != 0) WriteFailed();
    fp_ = nullptr;
  }

  bool owned_by_object = true;  // the script object deletes it on release
  std::string name;             // as the script opened it; empty for handles made from C

private:
  enum Direction { kNone, kReading, kWriting };
  // Once per file: after a failed write the buffer fails again at every flush.
  void WriteFailed() {
    if (!write_failure_told_ && !name.empty()) tell_file_failure(name, "cannot write", errno);
    write_failure_told_ = true;
  }
  void Switch(Direction d) {
    if (last_ != kNone && last_ != d) std::fseek(fp_, 0, SEEK_CUR);
    last_ = d;
  }

  FILE* fp_;
  bool owns_fp_;
  Direction last_ = kNone;
  bool write_failure_told_ = false;
};

// Opens a file by its CP932 name; nullptr when the system refuses, or when
// the name is no regular file (a FIFO, a device, a folder: *not_regular says so).
File* open_file(const char* filename, const char* mode, bool* not_regular = nullptr);

// Largest blob a script may ask for; more is refused rather than attempted.
constexpr SQInteger kMaxBlobSize = 0x40000000;

// Adds each function (up to the entry with a null name) as a slot of the table or class on top.
void register_functions(HSQUIRRELVM v, const SQRegFunction* functions);
// Tag shared by every stream class; blob and file tags derive from it through their bases.
extern const int stream_type_tag;
// Creates the blob class, keeps it in the registry and pushes it.
SQRESULT make_blob_class(HSQUIRRELVM v);
// Class of the stream base, kept in the registry, pushed by this call.
SQRESULT push_stream_base_class(HSQUIRRELVM v);
// Adds "stream" to the table on top of the stack.
SQRESULT declare_stream_globals(HSQUIRRELVM v);

}  // namespace sqstd
