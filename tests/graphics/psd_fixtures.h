// PSD documents built block by block in the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/graphics/fixtures.h"

namespace test {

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

// A layer of one colour with alpha, stored raw: alpha, red, green, blue.
struct psd_flat {
  std::string name;
  int32_t left, top, width, height;
  uint32_t argb;
};

inline psd_layer psd_flat_layer(const psd_flat& l) {
  psd_layer r;
  r.left = l.left, r.top = l.top, r.right = l.left + l.width, r.bottom = l.top + l.height;
  r.name = l.name;
  const size_t n = size_t(l.width) * size_t(l.height);
  const uint16_t ids[] = {0xFFFF, 0, 1, 2};
  const int shifts[] = {24, 16, 8, 0};
  for (int c = 0; c < 4; ++c) r.channels.push_back({ids[c], psd_raw(std::string(n, char(l.argb >> shifts[c])))});
  return r;
}

// A width x height RGB document with these layers over a black composite.
inline std::string psd_layered(uint32_t width, uint32_t height, const std::vector<psd_layer>& layers) {
  psd_doc doc;
  doc.width = width;
  doc.height = height;
  doc.layers = psd_layer_section(layers);
  doc.merged = be16(0) + std::string(3 * size_t(width) * height, '\0');
  return psd_file(doc);
}

inline std::string psd_layered(uint32_t width, uint32_t height, const std::vector<psd_flat>& layers) {
  std::vector<psd_layer> records;
  for (const psd_flat& l : layers) records.push_back(psd_flat_layer(l));
  return psd_layered(width, height, records);
}

}  // namespace test
