// sqstdpath.h - file names cross into the system here: CP932 inside, UTF-8 outside.
#pragma once
#include <string>

namespace sqstd {

// The UTF-8 form of a CP932 file name, with '\' turned into '/' (after decoding, so a 0x5C
// trail byte is never taken for a separator). Bytes that are not CP932 become U+30FB.
std::string system_path(const std::string& cp932);

// The UTF-8 form of CP932 text for the system (a command line): no separator changes.
std::string system_text(const std::string& cp932);

}  // namespace sqstd
