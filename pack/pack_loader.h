// PackLoader: the reader of one pack archive. Entries are known only by the
// hashes of their folder and file names; the file is opened once and kept.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/buffer.h"
#include "foundation/file_stream.h"
#include "foundation/protect.h"
#include "foundation/stream.h"

class PackLoader : copy_protect____::protect {
public:
  // Where an entry's block starts, and the payload length the index gives it.
  struct Entry {
    uint64_t offset;
    uint32_t length;
  };
  // Folder hash -> name hash -> entry.
  using Index = std::map<uint32_t, std::map<uint32_t, Entry>>;

  // Orders loaders from the highest version down, versions taken unsigned.
  struct version_comp {
    bool operator()(const PackLoader* a, const PackLoader* b) const { return a->version_ > b->version_; }
  };

  PackLoader();
  virtual ~PackLoader();

  // True when the archive is readable, carries the magic, belongs to key and
  // has a sound index. Never raises.
  bool Open(const char* path, const char* key);
  // False when there is no such entry; otherwise out gets its bytes. Raises
  // "parity check error" for a damaged block, "FIO error: %s" when the file
  // can no longer be read; out is untouched then.
  bool Find(const char* folder, const char* name, Buffer& out);
  // Whether the index lists the entry (or, name null, the folder); reads nothing.
  bool Has(const char* folder, const char* name = nullptr) const;

  // The steps behind Open and Find. available is what the file holds from the
  // block's start on: a length field is never trusted beyond it.
  bool ReadIndex(const char* path, uint32_t expected_key_check);
  void ReadBlock(stream_in& in, Buffer& out, uint64_t available);

  const std::string& path() const { return path_; }
  uint32_t key_check() const { return key_check_; }
  uint32_t version() const { return version_; }
  const Index& index() const { return index_; }

private:
  bool ParseIndex(const Buffer& payload, uint64_t first_block);
  // The block read whole by one system call when the index and the file's
  // length at open agree with it; false leaves the careful read to Find.
  bool ReadIndexedBlock(const Entry& entry, Buffer& out);

  std::string path_;
  uint32_t key_check_ = 0;
  uint32_t version_ = 0;
  Index index_;
  // Open from a successful ReadIndex on.
  std::unique_ptr<file_in> file_;
  file_stream* stream_ = nullptr;
  uint64_t opened_size_ = 0;
  std::mutex file_mutex_;
};
