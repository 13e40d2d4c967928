// Small image files built byte by byte in the tests, and the streams to read
// them through.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/memory_stream.h"
#include "graphics/image.h"
#include "tests/support/bytes.h"
#include "tests/support/png_fixture.h"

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

// Pixel (x, y) of a depth-4 image as 0xAARRGGBB.
inline uint32_t pixel(const Image& image, int x, int y) {
  uint32_t v;
  std::memcpy(&v, image.Data() + y * image.Pitch() + x * 4, 4);
  return v;
}

}  // namespace test
