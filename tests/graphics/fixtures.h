// Small image files built byte by byte in the tests, and the streams to read
// them through.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/memory_stream.h"
#include "graphics/image.h"

namespace test {

struct owned_bytes {
  std::string bytes;
};

// A memory stream that owns its bytes and carries a name for the messages.
class bytes_in : private owned_bytes, public memory_in {
public:
  explicit bytes_in(std::string data, const std::string& name = "")
      : owned_bytes{std::move(data)}, memory_in(bytes.data(), static_cast<int32_t>(bytes.size())) {
    name_ = name;
  }
};

inline std::string be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
inline std::string le16(uint16_t v) { return {char(v), char(v >> 8)}; }
inline std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

inline std::string png_chunk(const std::string& type, const std::string& data) {
  std::string body = type + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
}

inline std::string zlib_compress(const std::string& raw) {
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
               raw.size()) != Z_OK)
    throw std::runtime_error("compress");
  out.resize(size);
  return out;
}

inline const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

inline std::string png_ihdr(uint32_t width, uint32_t height, int depth, int color_type, int interlace = 0) {
  return png_chunk("IHDR", be32(width) + be32(height) + char(depth) + char(color_type) + '\0' + '\0' +
                               char(interlace));
}

// A non-interlaced PNG: `rows` are the packed samples of each row without the
// filter byte; `before` go between IHDR and IDAT, `after` between IDAT and IEND.
inline std::string make_png(uint32_t width, int depth, int color_type, const std::vector<std::string>& rows,
                            const std::string& before = "", const std::string& after = "") {
  std::string raw;
  for (const std::string& row : rows) raw += '\0' + row;
  return kPngSignature + png_ihdr(width, static_cast<uint32_t>(rows.size()), depth, color_type) + before +
         png_chunk("IDAT", zlib_compress(raw)) + after + png_chunk("IEND", "");
}

// Pixel (x, y) of a depth-4 image as 0xAARRGGBB.
inline uint32_t pixel(const Image& image, int x, int y) {
  uint32_t v;
  std::memcpy(&v, image.Data() + y * image.Pitch() + x * 4, 4);
  return v;
}

// The chunk types of a PNG file in order, and their data.
struct png_chunk_view {
  std::string type, data;
};
inline std::vector<png_chunk_view> png_chunks(const std::string& file) {
  std::vector<png_chunk_view> chunks;
  for (size_t at = 8; at + 12 <= file.size();) {
    uint32_t length = uint32_t(uint8_t(file[at])) << 24 | uint8_t(file[at + 1]) << 16 |
                      uint8_t(file[at + 2]) << 8 | uint8_t(file[at + 3]);
    chunks.push_back({file.substr(at + 4, 4), file.substr(at + 8, length)});
    at += 12 + length;
  }
  return chunks;
}

}  // namespace test
