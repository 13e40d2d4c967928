// Builds pack archives, well-formed or damaged on purpose (see pack_writer.h).
#include "tests/support/pack_writer.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "pack/pack_hash.h"
#include "pack/pack_storage.h"
#include "tests/support/bytes.h"

namespace test {
namespace {

// A piece of the file at its offset; everything between pieces is zero.
struct Piece {
  uint64_t offset;
  std::string bytes;
};

struct Layout {
  // Pieces are copied in order, so a later piece overwrites an earlier one where they overlap.
  std::vector<Piece> pieces;
  // The final file length, which may cut pieces off or pad past them with zeros.
  uint64_t size = 0;
};

Layout lay_out(const PackSpec& spec) {
  // The header is magic, key check and version; the index lists each folder's name hash and count,
  // then each entry's name hash and length. The optional overrides and index_tail let a spec make
  // the index disagree with the data.
  const uint32_t key_check = pack_key_check(spec.key.c_str());
  std::string header = spec.magic;
  header += le32(key_check);
  header += le32(spec.version);

  std::string index;
  for (const PackFolderSpec& folder : spec.folders) {
    index += le32(pack_name_hash(key_check, folder.name.c_str()));
    index += le32(folder.claimed_count.value_or(static_cast<uint32_t>(folder.entries.size())));
    for (const PackEntrySpec& e : folder.entries) {
      index += le32(pack_name_hash(key_check, e.name.c_str()));
      index += le32(e.index_length.value_or(static_cast<uint32_t>(e.data.size())));
    }
  }
  index += spec.index_tail;

  Layout layout;
  header += pack_block(key_check, index, spec.index_length.value_or(static_cast<uint32_t>(index.size())),
                       spec.index_wrong_check);
  // Entry blocks follow the header and index block, in folder order.
  uint64_t offset = header.size();
  layout.pieces.push_back({0, std::move(header)});
  for (const PackFolderSpec& folder : spec.folders) {
    for (const PackEntrySpec& e : folder.entries) {
      const uint32_t length = e.index_length.value_or(static_cast<uint32_t>(e.data.size()));
      if (!e.hole) {
        std::string block = pack_block(key_check, e.data,
                                       e.block_length.value_or(static_cast<uint32_t>(e.data.size())),
                                       e.wrong_check);
        layout.size = std::max(layout.size, offset + block.size());
        layout.pieces.push_back({offset, std::move(block)});
      }
      // The offset moves by the 8-byte check and length plus the indexed length, not the real
      // block size. An index_length smaller than the data makes the next block overlap this one,
      // and a hole still takes its space.
      offset += 8 + uint64_t{length};
      layout.size = std::max(layout.size, offset);
    }
  }
  // With no entries, the header piece alone sets the size.
  layout.size = std::max(layout.size, uint64_t{layout.pieces.front().bytes.size()});
  // truncate_at can only shrink the file.
  if (spec.truncate_at) layout.size = std::min(layout.size, *spec.truncate_at);
  return layout;
}

// Word 0 is the lowest 16 bits.
uint16_t word(uint64_t v, int i) { return static_cast<uint16_t>(v >> (16 * i)); }

}  // namespace

std::string pack_scramble(const std::string& plain, uint64_t state) {
  std::string out = plain;
  // Each 8-byte little-endian unit is XORed with the state, and the next state is the lane-wise
  // 16-bit sum of the state and the plain unit, with no carry between lanes (0xFFFF + 0x0002 gives
  // 0x0001). A short last unit is zero-padded for the sum, and only its real bytes are written.
  for (size_t i = 0; i < plain.size(); i += 8) {
    uint8_t unit[8] = {};
    std::memcpy(unit, plain.data() + i, std::min<size_t>(8, plain.size() - i));
    const uint64_t p = load_le64(unit);
    const uint64_t c = p ^ state;
    for (size_t b = 0; b < 8 && i + b < out.size(); ++b) out[i + b] = static_cast<char>(c >> (8 * b));
    uint64_t next = 0;
    for (int w = 0; w < 4; ++w)
      next |= uint64_t{static_cast<uint16_t>(word(state, w) + word(p, w))} << (16 * w);
    state = next;
  }
  return out;
}

std::string pack_block(uint32_t key_check, const std::string& payload, uint32_t length_field,
                       bool wrong_check) {
  // wrong_check mixes length_field + 1, so the check no longer matches the stored length; because
  // the seed comes from the check, the scramble changes too.
  const uint32_t check = pack_mix(key_check, wrong_check ? length_field + 1 : length_field);
  std::string block;
  block += le32(check);
  block += le32(length_field);
  return block + pack_scramble(payload, pack_seed(check));
}

std::string build_pack(const PackSpec& spec) {
  const Layout layout = lay_out(spec);
  std::string out(layout.size, '\0');
  // Pieces starting at or past the size are dropped, and one crossing it is cut.
  for (const Piece& p : layout.pieces)
    if (p.offset < out.size())
      out.replace(p.offset, std::min<uint64_t>(p.bytes.size(), out.size() - p.offset), p.bytes);
  return out;
}

void write_pack(const std::string& path, const PackSpec& spec) {
  const Layout layout = lay_out(spec);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const Piece& p : layout.pieces) {
      out.seekp(static_cast<std::streamoff>(p.offset));
      out.write(p.bytes.data(), static_cast<std::streamsize>(p.bytes.size()));
    }
    if (!out) throw std::runtime_error("write_pack: cannot write " + path);
  }
  std::filesystem::resize_file(path, layout.size);
}

void place_resources(const std::string& folder, const std::vector<ResourceFile>& files) {
  // Each call replaces the whole "loose" folder; archived files become entries of one folder in
  // a.dat, and the rest are written loose.
  std::filesystem::remove_all("loose");
  std::filesystem::create_directories("loose/" + folder);
  PackSpec spec;
  spec.folders.push_back({folder, {}});
  for (const ResourceFile& f : files) {
    if (f.archive)
      spec.folders[0].entries.push_back({f.name, f.bytes});
    else
      std::ofstream("loose/" + folder + "/" + f.name, std::ios::binary) << f.bytes;
  }
  write_pack("a.dat", spec);
  // The archive is added before the loose folder, and a failed open throws instead of leaving the
  // store half set up.
  if (!resource_store().AddPack("a.dat", pack_test_key)) throw std::runtime_error("test archive does not open");
  resource_store().AddDirectory("loose");
}

}  // namespace test
