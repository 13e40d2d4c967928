// sqstdpath.h - file names cross into the system here: CP932 inside, UTF-8 outside.
#pragma once
#include <string>

namespace sqstd {

// The UTF-8 form of a CP932 file name, with '\' turned into '/' (after decoding, so a 0x5C
// trail byte is never taken for a separator). Bytes that are not CP932 become U+30FB.
std::string system_path(const std::string& cp932);

}  // namespace sqstd
