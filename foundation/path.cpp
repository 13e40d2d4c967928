// Splitting and joining CP932 engine paths (see path.h).
#include "foundation/path.h"

#include "foundation/codepage.h"

namespace {

// Start of the last character, found by stepping from the front so that a
// trail byte is never mistaken for one; npos for an empty text.
size_t last_char(const std::string& s) {
  size_t last = std::string::npos;
  // Each step jumps a whole double-byte character, so last always holds the start of a character,
  // never a trail byte.
  for (size_t i = 0; i < s.size(); i += is_lead_byte(static_cast<uint8_t>(s[i])) ? 2 : 1) last = i;
  return last;
}

bool ends_in_backslash(const std::string& s) {
  size_t last = last_char(s);
  // A double-byte character ending in 0x5C starts one byte before the end, so last differs from
  // size()-1 and no backslash is seen.
  return last != std::string::npos && last == s.size() - 1 && s[last] == '\\';
}

struct Parts {
  std::string drive, directory, name, extension;
};

Parts split(const std::string& path) {
  Parts parts;
  size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  parts.drive = path.substr(0, start);
  size_t component = start, dot = std::string::npos;
  for (size_t i = start; i < path.size();) {
    char c = path[i];
    if (is_lead_byte(static_cast<uint8_t>(c))) {
      i += 2;
      continue;
    }
    // Each separator starts a new last component and forgets the dot seen before it, so a dot in a
    // directory name never makes an extension.
    if (c == '\\' || c == '/') {
      component = i + 1;
      dot = std::string::npos;
    } else if (c == '.') {
      dot = i;
    }
    ++i;
  }
  std::string last = path.substr(component);
  // '.' and '..' name directories: the whole path after the drive stays in directory, with no name
  // or extension.
  if (last == "." || last == "..") {
    parts.directory = path.substr(start);
    return parts;
  }
  parts.directory = path.substr(start, component - start);
  if (dot == std::string::npos) {
    parts.name = last;
  } else {
    // The last dot splits, going with the extension: 'a.tar.gz' gives 'a.tar' and '.gz'.
    parts.name = path.substr(component, dot - component);
    parts.extension = path.substr(dot);
  }
  return parts;
}

}  // namespace

std::string strip_trailing_backslash(const std::string& path) {
  return ends_in_backslash(path) ? path.substr(0, path.size() - 1) : path;
}

std::string add_trailing_backslash(const std::string& path) {
  return ends_in_backslash(path) ? path : path + '\\';
}

std::string path_file_name(const std::string& path) {
  Parts p = split(path);
  return p.name + p.extension;
}

std::string path_extension(const std::string& path) { return split(path).extension; }

std::string path_directory(const std::string& path) {
  // Stripping first makes 'a\b\' give 'a\', the parent, just as 'a\b' does.
  Parts p = split(strip_trailing_backslash(path));
  return p.drive + p.directory;
}

std::string change_extension(const std::string& path, const std::string& extension) {
  Parts p = split(path);
  std::string out = p.drive;
  if (!p.directory.empty()) {
    out += p.directory;
    size_t last = last_char(p.directory);
    bool double_byte = last != p.directory.size() - 1;
    char c = p.directory.back();
    // Only the '.' and '..' case leaves a directory not ending in a separator; a last byte inside
    // a double-byte character never counts as one.
    if (double_byte || (c != '\\' && c != '/')) out += '\\';
  }
  out += p.name;
  if (!extension.empty()) {
    if (extension[0] != '.') out += '.';
    out += extension;
  }
  return out;
}

std::string join_path(const std::string& directory, const std::string& name) {
  return add_trailing_backslash(directory) + name;
}
