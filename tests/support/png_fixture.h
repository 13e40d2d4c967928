// PNG files built chunk by chunk in the tests, and the chunks of a written one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace test {

inline const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Length, type, data and the CRC over type and data.
std::string png_chunk(const std::string& type, const std::string& data);
std::string zlib_compress(const std::string& raw);
std::string png_ihdr(uint32_t width, uint32_t height, int depth, int color_type, int interlace = 0);

// A non-interlaced PNG: `rows` are the packed samples of each row without the
// filter byte; `before` go between IHDR and IDAT, `after` between IDAT and IEND.
std::string make_png(uint32_t width, int depth, int color_type, const std::vector<std::string>& rows,
                     const std::string& before = "", const std::string& after = "");

// The chunk types of a PNG file in order, and their data.
struct png_chunk_view {
  std::string type, data;
};
std::vector<png_chunk_view> png_chunks(const std::string& file);

}  // namespace test
