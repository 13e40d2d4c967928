// The load error of a missing story script (see missing_script.h).
#include "shell/missing_script.h"

#include <algorithm>
#include <filesystem>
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

}  // namespace

std::string missing_script_message(const char* name) {
  const std::string folder = join_path(game_folder(), "script");
  const std::string file = path_extension(name).empty() ? std::string(name) + ".txt" : std::string(name);
  std::string message = strformat("ロードエラー「%s」: no %s", name, shown(join_path(folder, file)).c_str());
  if (resource_store().HasArchives()) message += " nor in the game's archives";
  if (!is_directory(folder)) {
    message += "; there is no folder " + shown(folder);
    const std::vector<std::string> folders = near_misses(game_folder(), "script", true, 2);
    if (!folders.empty()) message += ", but there is " + listed(folders, game_folder()) + ": story scripts go in a folder named script";
    return message;
  }
  const std::vector<std::string> files = near_misses(folder, lower(file), false, 1);
  if (!files.empty()) message += "; there is " + listed(files, folder);
  return message;
}
