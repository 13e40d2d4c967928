// PackLoader: the index and blocks of one pack archive (see pack_loader.h).
#include "pack/pack_loader.h"

#include <cstring>

#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "pack/pack_hash.h"

namespace {

[[noreturn]] void damaged_block() { fatal_error("parity check error"); }

}  // namespace

PackLoader::PackLoader() = default;
PackLoader::~PackLoader() = default;

bool PackLoader::Open(const char* path, const char* key) {
  try {
    return ReadIndex(path, pack_key_check(key));
  } catch (...) {
    index_.clear();
    return false;
  }
}

bool PackLoader::ReadIndex(const char* path, uint32_t expected_key_check) {
  stream_ = nullptr;
  file_.reset();
  index_.clear();
  path_ = path;
  auto file = std::make_unique<file_in>(path_);
  file_in& in = *file;
  const uint64_t file_size = file_length(in);

  uint8_t header[16];
  if (in.read(header, 16) != 16 || std::memcmp(header, pack_magic, 8) != 0) return false;
  key_check_ = load_le32(header + 8);
  version_ = load_le32(header + 12);
  if (key_check_ != expected_key_check) return false;

  Buffer payload;
  ReadBlock(in, payload, file_size > 16 ? file_size - 16 : 0);
  if (!ParseIndex(payload, 24 + uint64_t(payload.Size()))) {
    index_.clear();
    return false;
  }
  stream_ = &file_of(*file);
  opened_size_ = file_size;
  file_ = std::move(file);
  return true;
}

// An index whose records claim more than the payload holds is refused whole:
// a partial index would hand out offsets that belong to other blocks.
bool PackLoader::ParseIndex(const Buffer& payload, uint64_t first_block) {
  const uint8_t* p = payload.Data();
  const uint64_t size = uint64_t(payload.Size());
  uint64_t at = 0;
  uint64_t offset = first_block;
  while (at < size) {
    if (size - at < 8) return false;
    const uint32_t folder = load_le32(p + at);
    const uint32_t count = load_le32(p + at + 4);
    at += 8;
    if (count > (size - at) / 8) return false;
    auto& table = index_[folder];
    for (uint32_t i = 0; i < count; ++i, at += 8) {
      const uint32_t length = load_le32(p + at + 4);
      table.try_emplace(load_le32(p + at), Entry{offset, length});
      offset += 8 + uint64_t{length};
    }
  }
  return true;
}

void PackLoader::ReadBlock(stream_in& in, Buffer& out, uint64_t available) {
  uint8_t head[8];
  if (available < 8 || in.read(head, 8) != 8) damaged_block();
  const uint32_t check = load_le32(head);
  const uint32_t length = load_le32(head + 4);
  if (pack_mix(key_check_, length) != check) damaged_block();
  // Checked before anything is allocated: a length field the file cannot
  // back is damage, never a request for gigabytes.
  if (uint64_t{length} > available - 8) damaged_block();
  out.Create(static_cast<int32_t>(length));
  if (length != 0 && in.read(out.Data(), static_cast<int32_t>(length)) != static_cast<int32_t>(length))
    damaged_block();
  uint64_t state = pack_seed(check);
  pack_descramble(out.Data(), out.Data(), length, state);
}

bool PackLoader::ReadIndexedBlock(const Entry& entry, Buffer& out) {
  // Longer than the file was, or than a Buffer holds: not a block to trust
  // with an allocation before its check word is seen.
  if (entry.offset > opened_size_ || uint64_t{entry.length} + 8 > opened_size_ - entry.offset ||
      entry.length > INT32_MAX - 64)
    return false;
  Buffer bytes(static_cast<int32_t>(entry.length));
  uint8_t head[8];
  // pread at the entry's own offset: no shared position, so no lock.
  const size_t got = stream_->read_at(entry.offset, head, 8, bytes.Data(), entry.length);
  const uint32_t check = load_le32(head);
  if (got != 8 + size_t{entry.length} || load_le32(head + 4) != entry.length || pack_mix(key_check_, entry.length) != check)
    return false;
  uint64_t state = pack_seed(check);
  pack_descramble(bytes.Data(), bytes.Data(), entry.length, state);
  out.Swap(bytes);
  return true;
}

bool PackLoader::Has(const char* folder, const char* name) const {
  const auto table = index_.find(pack_name_hash(key_check_, folder));
  if (table == index_.end()) return false;
  return !name || table->second.contains(pack_name_hash(key_check_, name));
}

bool PackLoader::Find(const char* folder, const char* name, Buffer& out) {
  const auto table = index_.find(pack_name_hash(key_check_, folder));
  if (table == index_.end()) return false;
  const auto entry = table->second.find(pack_name_hash(key_check_, name));
  if (entry == table->second.end()) return false;

  if (ReadIndexedBlock(entry->second, out)) return true;

  // The block disagrees with the index, or the file with its length at open:
  // the block's own length field decides, checked against the file as it is.
  const uint64_t offset = entry->second.offset;
  // The kept file's position is shared by every lookup in this archive.
  std::lock_guard<std::mutex> lock(file_mutex_);
  const uint64_t file_size = file_length(*file_);
  set_file_position(*file_, offset);
  Buffer bytes;
  ReadBlock(*file_, bytes, file_size > offset ? file_size - offset : 0);
  out.Swap(bytes);
  return true;
}
