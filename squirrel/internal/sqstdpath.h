// sqstdpath.h - file names and command lines cross into the system here,
// through the converter the host set with sqstd_setpathconverter.
#pragma once
#include <string>

namespace sqstd {

// The system's form of a file name of the library.
std::string system_path(const std::string& name);

// The system's form of a command line.
std::string system_text(const std::string& text);

}  // namespace sqstd
