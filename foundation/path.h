// Taking engine paths apart and putting them together. Paths are CP932 text
// with '\' as the separator ('/' also separates); a 0x5C trail byte of a
// double-byte character is never a separator. There is no length limit.
#pragma once
#include <string>

std::string strip_trailing_backslash(const std::string& path);
std::string add_trailing_backslash(const std::string& path);
std::string path_file_name(const std::string& path);
std::string path_extension(const std::string& path);
std::string path_directory(const std::string& path);
std::string change_extension(const std::string& path, const std::string& extension);
std::string join_path(const std::string& directory, const std::string& name);
