// Where the game keeps its files: the save folder and its fallbacks.
#include "shell/save_folder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "foundation/codepage.h"
#include "foundation/error_log.h"
#include "foundation/file_replace.h"
#include "foundation/file_stream.h"
#include "foundation/file_system.h"
#include "foundation/path.h"
#include "foundation/text.h"
#include "shell/game_folder.h"
#include "shell/shell_parts.h"

// The save folder's owner in the shell's unit: the folder save_path chose
// (empty until its first call) and whether "nowhere to save" was said.
struct SaveFolder {
  std::string chosen;
  bool nowhere_said = false;
};

ShellPart<SaveFolder> make_save_folder() { return make_shell_part<SaveFolder>(); }

namespace {

constexpr const char* kAppFolder = "TORVA";

// An outside (UTF-8, '/') path as an engine path.
std::string engine_path(const std::string& system) {
  std::string path = utf8_to_cp932(system);
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// An XDG base folder: the variable when it holds an absolute path (the XDG
// rules ignore a relative one), else the default under $HOME; "" when
// neither is known.
std::string xdg_folder(const char* variable, const char* home_default) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return engine_path(value);
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return std::string();
  return engine_path(std::string(home) + "/" + home_default);
}

// The base folder is made with its parents, as the system's own lookup makes
// the application-data folder when it is missing.
void make_directories(const std::string& path) {
  std::string folder = strip_trailing_backslash(path);
  if (folder.empty() || is_directory(folder)) return;
  std::string parent = strip_trailing_backslash(path_directory(folder));
  if (!parent.empty() && parent != folder) make_directories(parent);
  make_directory(folder);
}

std::string app_candidate(const char* variable, const char* home_default) {
  std::string base = xdg_folder(variable, home_default);
  if (base.empty()) return base;
  make_directories(base);
  return join_path(base, kAppFolder);
}

std::string read_text(const std::string& path) {
  if (!file_exists(path)) return std::string();
  try {
    file_in in(path);
    std::string text(static_cast<size_t>(std::max(in.size(), 0)), '\0');
    text.resize(static_cast<size_t>(in.read(text.data(), static_cast<int32_t>(text.size()))));
    return text;
  } catch (...) {
    return std::string();
  }
}

// "$HOME/Documents" style values of user-dirs.dirs.
std::string expand_home(const std::string& value) {
  const char* home = std::getenv("HOME");
  if (value.rfind("$HOME", 0) == 0) return home ? std::string(home) + value.substr(5) : std::string();
  return value;
}

// With no folder that takes files the error log cannot be written either
// (it goes to the current folder): the terminal is the only place left to
// say so, once a run, naming every folder tried.
void report_nowhere_to_save(const std::vector<std::string>& tried) {
  bool& said = shell_part<SaveFolder>(__func__).nowhere_said;
  if (said) return;
  said = true;
  std::string folders;
  for (const std::string& folder : tried) folders += system_path(folder) + ", ";
  std::error_code error;
  const std::string current = std::filesystem::current_path(error).string();
  // Through the log's stderr copy: a stderr that takes no more never holds the game.
  say_on_stderr("nowhere to save: no file can be made in " + folders + (error ? "." : current) +
                " (the current folder); the game plays on without saving");
}

}  // namespace

std::string documents_folder() {
  std::string config = xdg_folder("XDG_CONFIG_HOME", ".config");
  if (config.empty()) return std::string();
  std::string text = read_text(join_path(config, "user-dirs.dirs"));
  for (std::string line : split_lines(text)) {
    line = trim(line);
    const std::string key = "XDG_DOCUMENTS_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    value = expand_home(value);
    return value.empty() || value[0] != '/' ? std::string() : engine_path(value);
  }
  return std::string();
}

bool is_writable_folder(const std::string& path) {
  if (!is_directory(path) && !make_directory(path)) return false;
  return folder_takes_files(path);
}

std::string save_directory() {
  std::vector<std::string> tried;
  // The game's own folder first: beside the program unless the command line
  // named another.
  const std::string& game = game_folder();
  if (!game.empty()) {
    std::string candidate = join_path(game, "save");
    if (is_writable_folder(candidate)) return candidate;
    tried.push_back(candidate);
  }
  for (auto [variable, home_default] : {std::pair{"XDG_DATA_HOME", ".local/share"}, std::pair{"XDG_CONFIG_HOME", ".config"}}) {
    std::string candidate = app_candidate(variable, home_default);
    if (candidate.empty()) continue;
    if (is_writable_folder(candidate)) return candidate;
    tried.push_back(candidate);
  }
  if (!folder_takes_files(".")) report_nowhere_to_save(tried);
  return ".";
}

std::string save_path(const std::string& name) {
  std::string& chosen = shell_part<SaveFolder>(__func__).chosen;
  if (chosen.empty()) chosen = save_directory();
  if (path_file_name(name) != name) return name;
  return join_path(chosen, name);
}

bool nowhere_to_save() { return shell_part<SaveFolder>(__func__).nowhere_said; }
