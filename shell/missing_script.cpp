// The load error of a missing story script (see missing_script.h).
#include "shell/missing_script.h"

#include <algorithm>
#include <filesystem>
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

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Edits (insert, delete, replace) from a to b, counted up to 2.
size_t edits(const std::string& a, const std::string& b) {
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

// The names in folder (engine path) of the kind asked, in byte order, that
// look meant for `wanted`: its name with something after it (start.txt.txt),
// or up to `most` edits from it, ASCII case ignored.
std::vector<std::string> near_misses(const std::string& folder, const std::string& wanted, bool folders,
                                     size_t most) {
  std::vector<std::string> found;
  std::error_code error;
  for (fs::directory_iterator it(system_path(folder), error), end; !error && it != end; it.increment(error)) {
    std::error_code kind;
    if (it->is_directory(kind) != folders) continue;
    const std::string name = utf8_to_cp932(it->path().filename().string());
    const std::string key = lower(name);
    if (key == wanted || name[0] == '.') continue;
    if (key.starts_with(wanted + ".") || edits(key, wanted) <= most) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  if (found.size() > kNearMisses) found.resize(kNearMisses);
  return found;
}

std::string listed(const std::vector<std::string>& names, const std::string& folder) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + shown(join_path(folder, name));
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

// Why the file looked for did not open: a folder and a dangling link are
// there under its name, and said so.
std::string loose_miss(const std::string& path) {
  std::error_code error;
  const fs::path where = system_path(path);
  if (fs::is_directory(fs::status(where, error))) return shown(path) + " is a folder";
  if (fs::is_symlink(fs::symlink_status(where, error))) return shown(path) + " is a broken link";
  return "no " + shown(path);
}

}  // namespace

std::string missing_script_message(const char* name) {
  std::string message = strformat("ロードエラー「%s」: ", name);
  // Looked up nowhere: saying where it was missed would point outside.
  if (!resource_name_stays_inside(name)) return message + "a name with a .. part or an absolute name is refused";
  const std::string folder = join_path(game_folder(), "script");
  const std::string file = path_extension(name).empty() ? std::string(name) + ".txt" : std::string(name);
  const std::string looked = join_path(folder, file);
  const std::string missed = loose_miss(looked);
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
