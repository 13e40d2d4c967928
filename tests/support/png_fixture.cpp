// PNG files built chunk by chunk, and a file's chunks (see png_fixture.h).
#include "tests/support/png_fixture.h"

#include <zlib.h>

#include <stdexcept>

#include "tests/support/bytes.h"

namespace test {

// The CRC covers the type and the data but not the length field, so an IHDR with 13 data bytes
// comes out as 4 + 4 + 13 + 4 = 25 bytes, with every number big-endian.
std::string png_chunk(const std::string& type, const std::string& data) {
  std::string body = type + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
}

std::string zlib_compress(const std::string& raw) {
  // compressBound gives the worst-case size, so one compress call always has room; the string is
  // then cut to the size compress writes back.
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
               raw.size()) != Z_OK)
    throw std::runtime_error("compress");
  out.resize(size);
  return out;
}

std::string png_ihdr(uint32_t width, uint32_t height, int depth, int color_type, int interlace) {
  // The 13 IHDR data bytes are width, height, depth, colour type, compression method 0, filter
  // method 0 and interlace.
  return png_chunk("IHDR", be32(width) + be32(height) + char(depth) + char(color_type) + '\0' + '\0' +
                               char(interlace));
}

std::string make_png(uint32_t width, int depth, int color_type, const std::vector<std::string>& rows,
                     const std::string& before, const std::string& after) {
  std::string raw;
  // Each row gets filter type 0 in front, so the decoder takes the row's bytes as they are; the
  // image height is the number of rows.
  for (const std::string& row : rows) raw += '\0' + row;
  return kPngSignature + png_ihdr(width, static_cast<uint32_t>(rows.size()), depth, color_type) + before +
         png_chunk("IDAT", zlib_compress(raw)) + after + png_chunk("IEND", "");
}

std::vector<png_chunk_view> png_chunks(const std::string& file) {
  std::vector<png_chunk_view> chunks;
  // Starts behind the 8-byte signature and stops once fewer than 12 bytes remain, which is the
  // size of an empty chunk's length, type and CRC.
  for (size_t at = 8; at + 12 <= file.size();) {
    uint32_t length = uint32_t(uint8_t(file[at])) << 24 | uint8_t(file[at + 1]) << 16 |
                      uint8_t(file[at + 2]) << 8 | uint8_t(file[at + 3]);
    // substr cuts a length that runs past the end, so a truncated last chunk gives only the data
    // that is present.
    chunks.push_back({file.substr(at + 4, 4), file.substr(at + 8, length)});
    // Skips the CRC without checking it.
    at += 12 + length;
  }
  return chunks;
}

}  // namespace test
