// The layered PSD writer for the title's spot map (see psd_writer.h).
#include "demo/assets/psd_writer.h"

#include <cstdint>

#include "foundation/file_stream.h"

namespace {

void be16(std::string& out, uint32_t v) {
  out += char(v >> 8);
  out += char(v);
}

void be32(std::string& out, uint32_t v) {
  be16(out, v >> 16);
  be16(out, v & 0xFFFF);
}

// One plane of a B, G, R, A image: red, green, blue or alpha by byte index.
std::string plane(const Image& image, int byte) {
  std::string out;
  const uint8_t* p = image.Data();
  const int count = image.Width() * image.Height();
  out.reserve(count);
  for (int i = 0; i < count; ++i) out += char(p[4 * i + byte]);
  return out;
}

// PackBits, row by row: the row byte counts, then the rows.
std::string pack_rows(const std::string& plane, int width, int height) {
  std::string counts, rows;
  for (int y = 0; y < height; ++y) {
    const char* row = plane.data() + size_t(y) * width;
    const size_t before = rows.size();
    int i = 0;
    while (i < width) {
      int run = 1;
      while (i + run < width && run < 128 && row[i + run] == row[i]) ++run;
      if (run >= 3) {
        rows += char(257 - run);
        rows += row[i];
        i += run;
        continue;
      }
      // Literal bytes up to the next run of three.
      int n = 0;
      while (i + n < width && n < 128 &&
             !(i + n + 2 < width && row[i + n] == row[i + n + 1] && row[i + n] == row[i + n + 2]))
        ++n;
      rows += char(n - 1);
      rows.append(row + i, n);
      i += n;
    }
    be16(counts, rows.size() - before);
  }
  return counts + rows;
}

// Channel ids with the byte each takes from B, G, R, A pixels.
constexpr struct {
  uint16_t id;
  int byte;
} kChannels[] = {{0, 2}, {1, 1}, {2, 0}, {0xFFFF, 3}};

std::string packed_channel(const Image& image, int byte) {
  std::string out;
  be16(out, 1);  // PackBits
  return out + pack_rows(plane(image, byte), image.Width(), image.Height());
}

void layer_record(std::string& out, const PsdLayer& layer) {
  be32(out, layer.y);
  be32(out, layer.x);
  be32(out, layer.y + layer.pixels.Height());
  be32(out, layer.x + layer.pixels.Width());
  be16(out, 4);
  for (const auto& channel : kChannels) {
    be16(out, channel.id);
    be32(out, packed_channel(layer.pixels, channel.byte).size());
  }
  out += "8BIMnorm";
  out += char(255);  // opacity
  out += char(0);    // clipping
  out += char(0x02);
  out += char(0);
  // The name is a Pascal string padded to four bytes with its length byte.
  std::string name(1, char(layer.name.size()));
  name += layer.name;
  while (name.size() % 4) name += '\0';
  be32(out, 8 + name.size());
  be32(out, 0);  // no layer mask
  be32(out, 0);  // no blending ranges
  out += name;
}

std::string layer_section(const std::vector<PsdLayer>& layers) {
  std::string info;
  be16(info, layers.size());
  for (const PsdLayer& layer : layers) layer_record(info, layer);
  for (const PsdLayer& layer : layers)
    for (const auto& channel : kChannels) info += packed_channel(layer.pixels, channel.byte);
  if (info.size() % 2) info += '\0';
  std::string section;
  be32(section, info.size());
  section += info;
  be32(section, 0);  // no global layer mask
  return section;
}

}  // namespace

void write_layered_psd(const std::string& path, const Image& composite, const std::vector<PsdLayer>& layers) {
  std::string out = "8BPS";
  be16(out, 1);
  out.append(6, '\0');
  be16(out, 3);  // the merged picture's channels
  be32(out, composite.Height());
  be32(out, composite.Width());
  be16(out, 8);
  be16(out, 3);  // RGB
  be32(out, 0);  // no colour table
  be32(out, 0);  // no image resources
  const std::string section = layer_section(layers);
  be32(out, section.size());
  out += section;
  // The merged picture: every channel's row counts, then every channel's rows.
  be16(out, 1);
  std::string counts, rows;
  for (int i = 0; i < 3; ++i) {
    const std::string packed = pack_rows(plane(composite, kChannels[i].byte), composite.Width(), composite.Height());
    const size_t table = size_t(composite.Height()) * 2;
    counts += packed.substr(0, table);
    rows += packed.substr(table);
  }
  out += counts + rows;
  file_out file(path);
  file.write(out.data(), static_cast<int32_t>(out.size()));
}
