// The load error of a missing story script (see missing_script.h).
#include "shell/missing_script.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <set>
#include <system_error>
#include <vector>

#include "foundation/codepage.h"
#include "foundation/file_system.h"
#include "foundation/path.h"
#include "foundation/text.h"
#include "pack/pack_storage.h"
#include "shell/game_folder.h"

namespace {

namespace fs = std::filesystem;

// The most look-alikes named: a few are a hint, a folder listing is not.
constexpr size_t kNearMisses = 3;

// ASCII letters in lower case; the second byte of a CP932 character is
// part of it, not a letter.
std::string lower(std::string text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char& c = text[i];
    if (is_lead_byte(static_cast<uint8_t>(c)) && i + 1 < text.size()) ++i;
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The characters of an engine name as the system reads it: a character
// CP932 lacks, carried by the escape in one pair per UTF-8 byte (é in
// café), is one character as well.
std::u32string characters(const std::string& name) {
  const std::string utf8 = cp932_to_utf8(name);
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    const size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (i + n > utf8.size() || !valid_utf8(std::string_view(utf8).substr(i, n))) {
      out.push_back(0x110000 + b);  // a stray byte: a character of its own
      ++i;
      continue;
    }
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    out.push_back(c);
    i += n;
  }
  return out;
}

// Edits (insert, delete, replace) from a to b, counted in characters up
// to 2: 第1章 is one from 第一章, café from cafe.
size_t edits(const std::string& a_text, const std::string& b_text) {
  const std::u32string a = characters(a_text), b = characters(b_text);
  if (a.size() > b.size() + 2 || b.size() > a.size() + 2) return 3;
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return std::min<size_t>(row[b.size()], 3);
}

// A path as the author's file manager shows it (ERROR.txt is CP932).
std::string shown(const std::string& engine_path) { return utf8_to_cp932(system_path(engine_path)); }

// A name in folder as the author wrote it (the name may be CP932 bytes on
// disk, which the folder's path would not show).
std::string shown_in(const std::string& folder, const std::string& name) {
  std::string path = shown(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

// Whether a file opens for reading: a link that leads nowhere or loops does not.
bool opens(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::status(path, error)) && std::ifstream(path, std::ios::binary).is_open();
}

// The names in folder (engine path) of the kind asked, in byte order, that
// look meant for `wanted`: its name with something after it (start.txt.txt),
// or up to `most` edits from it, ASCII case ignored. A file is named only
// when it opens: a look-alike as broken as the name asked for is no help.
std::vector<std::string> near_misses(const std::string& folder, const std::string& wanted, bool folders,
                                     size_t most) {
  std::vector<std::string> found;
  std::error_code error;
  for (fs::directory_iterator it(system_path(folder), error), end; !error && it != end; it.increment(error)) {
    std::error_code kind;
    if (it->is_directory(kind) != folders) continue;
    // A name with two readings (CP932 bytes that are valid UTF-8 too) is
    // offered as the one nearer the name asked for, UTF-8 on a tie; only a
    // reading the lookup takes back to this entry, since another file may
    // have that reading as its own name (ﾃｽ01.txt in UTF-8 beside C3 BD 01.txt).
    const std::string on_disk = it->path().filename().string();
    std::string name, key;
    size_t fewest = SIZE_MAX;
    for (const std::string& reading : names_from_system(on_disk)) {
      if (fs::path(system_path(join_path(folder, reading))).filename().string() != on_disk) continue;
      const std::string reading_key = lower(reading);
      const size_t distance = reading_key.starts_with(wanted + ".") ? 0 : edits(reading_key, wanted);
      if (distance < fewest) name = reading, key = reading_key, fewest = distance;
    }
    if (name.empty() || key == wanted || name[0] == '.') continue;
    if (fewest > most) continue;
    if (!folders && !opens(it->path())) continue;
    found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  if (found.size() > kNearMisses) found.resize(kNearMisses);
  return found;
}

std::string listed(const std::vector<std::string>& names, const std::string& folder) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + shown_in(folder, name);
  return text;
}

// The script names in the archives that look meant for `wanted` (lower
// case), as near_misses finds them. An archive keeps only hashes of names,
// so each name one edit or one swap of neighbours away, over the letters of
// file names, and the name with ".txt" after it, is asked for.
std::vector<std::string> archive_near_misses(const std::string& wanted) {
  static const std::string kLetters = "abcdefghijklmnopqrstuvwxyz0123456789_-.";
  std::set<std::string> found;
  auto ask = [&](const std::string& name) {
    if (!name.empty() && name != wanted && resource_store().InArchives("script", name.c_str())) found.insert(name);
  };
  ask(wanted + ".txt");
  for (size_t at = 0; at <= wanted.size(); ++at) {
    const std::string before = wanted.substr(0, at);
    if (at < wanted.size()) ask(before + wanted.substr(at + 1));
    if (at + 1 < wanted.size()) ask(before + wanted[at + 1] + wanted[at] + wanted.substr(at + 2));
    for (const char letter : kLetters) {
      ask(before + letter + wanted.substr(at));
      if (at < wanted.size()) ask(before + letter + wanted.substr(at + 1));
    }
  }
  std::vector<std::string> names(found.begin(), found.end());
  if (names.size() > kNearMisses) names.resize(kNearMisses);
  return names;
}

std::string archive_listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += std::string(text.empty() ? "" : ", ") + "script/" + name;
  return text + " in the game's archives";
}

// Why the script did not open from folder, the names the lookup tried in
// its order: the first of them that is there as a folder, a link to
// nothing or a link that loops is named; else the name an author gives it.
std::string loose_miss(const std::string& folder, const std::vector<std::string>& tried, const std::string& file) {
  for (const std::string& name : tried) {
    std::error_code error;
    const fs::path where = system_path(join_path(folder, name));
    if (!fs::exists(fs::symlink_status(where, error))) continue;
    const fs::file_status status = fs::status(where, error);
    if (fs::is_directory(status)) return shown_in(folder, name) + " is a folder";
    if (error == std::errc::too_many_symbolic_link_levels) return shown_in(folder, name) + " is a link that loops";
    if (!fs::exists(status)) return shown_in(folder, name) + " is a broken link";
  }
  return "no " + shown_in(folder, file);
}

}  // namespace

std::string missing_script_message(const char* name) {
  std::string message = strformat("ロードエラー「%s」: ", name);
  // Looked up nowhere: saying where it was missed would point outside.
  if (!resource_name_stays_inside(name)) return message + "a name with a .. part or an absolute name is refused";
  const std::string folder = join_path(game_folder(), "script");
  // As the game's lookup tries them.
  std::vector<std::string> tried;
  if (path_extension(name).empty()) tried = {std::string(name) + ".bin", std::string(name) + ".txt"};
  tried.push_back(name);
  const std::string file = path_extension(name).empty() ? std::string(name) + ".txt" : std::string(name);
  const std::string missed = loose_miss(folder, tried, file);
  message += missed;
  if (resource_store().HasArchives())
    message += missed.starts_with("no ") ? " nor in the game's archives" : ", and not in the game's archives";
  // Scripts that come from the archives need no folder.
  const bool archived_scripts = resource_store().InArchives("script");
  if (!is_directory(folder) && !archived_scripts) {
    message += "; there is no folder " + shown(folder);
    const std::vector<std::string> folders = near_misses(game_folder(), "script", true, 2);
    if (!folders.empty())
      message += ", but there is " + listed(folders, game_folder()) + ": story scripts go in a folder named script";
    return message;
  }
  std::string near;
  if (is_directory(folder)) near = listed(near_misses(folder, lower(file), false, 1), folder);
  if (archived_scripts) {
    const std::vector<std::string> archived = archive_near_misses(lower(file));
    if (!archived.empty()) near += (near.empty() ? "" : ", ") + archive_listed(archived);
  }
  if (!near.empty()) message += "; there is " + near;
  return message;
}
