// Builds pack archives for tests, fuzz seeds and benchmarks: the exact inverse
// of the reader, with knobs that damage an archive in the ways the reader must
// survive.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test {

inline constexpr const char* pack_test_key = "TestKey-01";

struct PackEntrySpec {
  std::string name;
  std::string data;
  // The length the index records; the next block starts 8 + this behind.
  std::optional<uint32_t> index_length = std::nullopt;
  // The block's length field (its check word made to match).
  std::optional<uint32_t> block_length = std::nullopt;
  // A check word made for another length.
  bool wrong_check = false;
  // No block is written: the file skips 8 + index length bytes (left sparse).
  bool hole = false;
};

struct PackFolderSpec {
  std::string name;
  std::vector<PackEntrySpec> entries;
  // The entry count the record claims, when it differs from entries.size().
  std::optional<uint32_t> claimed_count = std::nullopt;
};

struct PackSpec {
  std::string magic = "LIRAPACK";
  std::string key = pack_test_key;
  uint32_t version = 0;
  std::vector<PackFolderSpec> folders;
  // Raw bytes behind the last folder record (a record cut short).
  std::string index_tail;
  // The index block's length field (its check word made to match).
  std::optional<uint32_t> index_length = std::nullopt;
  bool index_wrong_check = false;
  // The file is cut to this many bytes.
  std::optional<uint64_t> truncate_at;
};

// The inverse of pack_descramble, written separately from the reader's.
std::string pack_scramble(const std::string& plain, uint64_t state);
// One block: check word, length field, scrambled payload.
std::string pack_block(uint32_t key_check, const std::string& payload,
                       uint32_t length_field, bool wrong_check = false);
// The whole archive in memory (holes filled with zeros).
std::string build_pack(const PackSpec& spec);
// The archive written to path; holes stay sparse.
void write_pack(const std::string& path, const PackSpec& spec);

// One resource file, in the archive or in the loose folder.
struct ResourceFile {
  bool archive;
  std::string name;
  std::string bytes;
};

// Adds to the program's running resource store one archive "a.dat" and the
// loose folder "loose" in the working folder, both made anew, each file of
// `folder` in one of them. To place again, start the store afresh first: the
// archive it holds is rewritten.
void place_resources(const std::string& folder, const std::vector<ResourceFile>& files);

}  // namespace test
