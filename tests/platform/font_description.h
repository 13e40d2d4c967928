// A font description by face name, as the font tests ask the engine for one.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/font.h"

namespace test {

inline LogFont described(const char* face, int32_t height = 0, int32_t escapement = 0) {
  LogFont d;
  std::strncpy(d.face_name, face, 31);
  d.height = height;
  d.escapement = d.orientation = escapement;
  return d;
}

}  // namespace test
