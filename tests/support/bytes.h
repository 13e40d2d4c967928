// Numbers as the bytes of a file under construction, in the order the file
// format wants them; UTF-8 literals as plain strings.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/little_endian.h"

namespace test {

inline std::string le16(uint16_t v) {
  char b[2];
  store_le16(b, v);
  return {b, 2};
}
inline std::string le32(uint32_t v) {
  char b[4];
  store_le32(b, v);
  return {b, 4};
}
inline std::string be16(uint16_t v) { return {char(v >> 8), char(v)}; }
inline std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
inline std::string utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

}  // namespace test
