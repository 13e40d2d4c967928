// PSD documents built block by block in the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/graphics/fixtures.h"

namespace test {

inline std::string be16(uint16_t v) { return {char(v >> 8), char(v)}; }

// One channel as it is stored: the compression field, then the data.
struct psd_channel {
  uint16_t id;
  std::string data;
  int32_t extra_length = 0;  // added to the declared length
};

inline std::string psd_raw(const std::string& plane) { return be16(0) + plane; }

// PackBits rows as literal runs, each row's count before the data.
inline std::string psd_packbits_rows(const std::vector<std::string>& rows) {
  std::string counts, data;
  for (const std::string& row : rows) {
    std::string packed = char(row.size() - 1) + row;
    counts += be16(uint16_t(packed.size()));
    data += packed;
  }
  return counts + data;
}

inline std::string psd_block(const std::string& key, const std::string& data, const std::string& sig = "8BIM") {
  return sig + key + be32(uint32_t(data.size())) + data;
}

inline std::string psd_luni(const std::u16string& name) {
  std::string data = be32(uint32_t(name.size()));
  for (char16_t unit : name) data += be16(unit);
  return psd_block("luni", data);
}

struct psd_layer {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  std::vector<psd_channel> channels;
  std::string key = "norm";
  uint8_t opacity = 255, clipping = 0, flags = 0;
  std::string name;
  std::string blocks;  // tagged blocks after the name
};

inline std::string psd_record(const psd_layer& layer) {
  std::string r = be32(layer.top) + be32(layer.left) + be32(layer.bottom) + be32(layer.right);
  r += be16(uint16_t(layer.channels.size()));
  for (const psd_channel& c : layer.channels) r += be16(c.id) + be32(uint32_t(c.data.size() + c.extra_length));
  r += "8BIM" + layer.key + char(layer.opacity) + char(layer.clipping) + char(layer.flags) + '\0';
  std::string name = char(layer.name.size()) + layer.name;
  name += std::string(3 - layer.name.size() % 4, '\0');
  std::string extra = be32(0) + be32(0) + name + layer.blocks;
  return r + be32(uint32_t(extra.size())) + extra;
}

// The layer and mask section with its length; `count` overrides the layer
// count (a negative one, as some writers store it).
inline std::string psd_layer_section(const std::vector<psd_layer>& layers, int count = INT32_MIN) {
  std::string info = be16(uint16_t(count == INT32_MIN ? int(layers.size()) : count));
  for (const psd_layer& layer : layers) info += psd_record(layer);
  for (const psd_layer& layer : layers)
    for (const psd_channel& c : layer.channels) info += c.data;
  std::string section = be32(uint32_t(info.size())) + info + be32(0);  // no global mask
  return be32(uint32_t(section.size())) + section;
}

struct psd_doc {
  uint16_t version = 1, channels = 3, depth = 8, mode = 3;
  uint32_t width = 2, height = 2;
  std::string color_data, resources;
  std::string layers = be32(0);  // the whole layer section, its length included
  std::string merged;            // compression field and data
};

inline std::string psd_file(const psd_doc& d) {
  return "8BPS" + be16(d.version) + std::string(6, '\0') + be16(d.channels) + be32(d.height) + be32(d.width) +
         be16(d.depth) + be16(d.mode) + be32(uint32_t(d.color_data.size())) + d.color_data +
         be32(uint32_t(d.resources.size())) + d.resources + d.layers + d.merged;
}

}  // namespace test
