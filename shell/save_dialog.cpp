// The save-file dialog through zenity or kdialog (see save_dialog.h).
#include "shell/save_dialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "foundation/child_process.h"
#include "foundation/codepage.h"
#include "foundation/error.h"
#include "foundation/file_system.h"
#include "foundation/path.h"
#include "platform/window_system.h"
#include "shell/closing.h"
#include "shell/save_folder.h"

namespace {

// Helpers take UTF-8 paths with '/'; the engine keeps CP932 with '\'.
std::string outside_path(const std::string& path) {
  std::string utf8 = cp932_to_utf8(path);
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  return utf8;
}

std::string inside_path(const std::string& utf8) {
  std::string path = utf8_to_cp932(utf8);
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

bool display_present() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

// A close asked for while the dialog is up (a signal, the window's close
// button) cancels the dialog: a helper that hangs, or a dialog left open at
// logout, must not keep the game from closing and writing its files.
bool close_asked() { return ending_verdict() != Ending::kPlaying; }

std::string first_line(const std::string& output) { return output.substr(0, output.find('\n')); }

}  // namespace

std::string FileDialog::Filter() const {
  std::string filter;
  for (size_t i = 0; i < descriptions.size() && i < patterns.size(); ++i) {
    filter += descriptions[i];
    filter += '\0';
    filter += patterns[i];
    filter += '\0';
  }
  filter += '\0';
  return filter;
}

// The helper's name, parent and title: zenity's with the kind of dialog
// before the title, as it takes them.
std::vector<std::string> FileDialog::Opening(const std::string& program, const char* zenity_kind,
                                             uint64_t parent) const {
  std::vector<std::string> args{program};
  const bool zenity = program == "zenity";
  if (parent && zenity) args.push_back("--attach=" + std::to_string(parent));
  if (parent && !zenity) args.insert(args.end(), {"--attach", std::to_string(parent)});
  if (zenity) args.insert(args.end(), {zenity_kind, "--title=" + cp932_to_utf8(title)});
  else args.insert(args.end(), {"--title", cp932_to_utf8(title)});
  return args;
}

std::vector<std::string> FileDialog::Arguments(const std::string& program, const std::string& path, bool save,
                                               uint64_t parent) const {
  std::string file = outside_path(path);
  std::vector<std::string> args = Opening(program, "--file-selection", parent);
  if (program == "zenity") {
    args.push_back("--filename=" + file);
    // No --confirm-overwrite: the engine asks itself, with no as the default.
    if (save) args.push_back("--save");
    for (size_t i = 0; i < descriptions.size() && i < patterns.size(); ++i)
      args.push_back("--file-filter=" + cp932_to_utf8(descriptions[i]) + " | " + cp932_to_utf8(patterns[i]));
  } else {
    // kdialog asks before overwriting on its own.
    args.push_back(save ? "--getsavefilename" : "--getopenfilename");
    args.push_back(file);
    std::string filter;
    for (size_t i = 0; i < descriptions.size() && i < patterns.size(); ++i) {
      if (!filter.empty()) filter += '\n';
      filter += cp932_to_utf8(patterns[i]) + "|" + cp932_to_utf8(descriptions[i]);
    }
    if (!filter.empty()) args.push_back(filter);
  }
  return args;
}

std::vector<std::string> FileDialog::QuestionArguments(const std::string& program, const std::string& question,
                                                       uint64_t parent) const {
  std::vector<std::string> args = Opening(program, "--question", parent);
  if (program == "zenity") {
    args.push_back("--no-markup");  // a file name is text, not markup
    args.push_back("--default-cancel");  // a held Return does not write over the file
    args.push_back("--text=" + cp932_to_utf8(question));
  } else {
    args.push_back("--warningyesno");
    args.push_back(cp932_to_utf8(question));
  }
  return args;
}

// One run of a helper with the window served meanwhile; its exit status, or
// -1 when a close was asked for while it ran.
int FileDialog::RunHelper(const std::vector<std::string>& args, std::string& output) const {
  WindowSystem* system = owner ? window_system() : nullptr;
  bool closing = false;
  auto serve = [&](int helper) {
    if (system) system->ServeDialog(owner, helper);
    closing = close_asked();
    return closing;
  };
  const int status = run_helper(args, output, serve);
  if (system) system->EndDialog();
  return closing || close_asked() ? -1 : status;
}

uint64_t FileDialog::Parent() const {
  WindowSystem* system = owner ? window_system() : nullptr;
  return system ? system->NativeId(owner) : 0;
}

bool FileDialog::Show(std::string& path, bool save) const {
  std::string program;
  for (const char* candidate : {"zenity", "kdialog"}) {
    if (find_program(candidate)) {
      program = candidate;
      break;
    }
  }
  if (program.empty() || !display_present()) {
    log_message("FileDialog::Show: %s", program.empty() ? "no zenity or kdialog" : "no display");
    return false;
  }
  // Before a file is written over the engine asks, with no as the default,
  // so a held Return never writes over a save: zenity is not asked to, and
  // the engine adds the extension and finds a file in any letters ("SLOT.sav"
  // is "slot.sav"). kdialog asks on its own about the very name it gives
  // back; only a file it did not see is asked about again. A "no" shows the
  // chooser again at the name as the player gave it.
  // A helper that answers no without asking would show the chooser for
  // ever; a player who says no this often has given up anyway.
  constexpr int kQuestionsAllowed = 16;
  std::string proposed = path;
  for (int questions = 0; questions <= kQuestionsAllowed; ++questions) {
    std::string output;
    // The helper's own option makes the dialog belong to the window from the
    // start, where the helper honours it; ServeDialog sees to the rest.
    if (RunHelper(Arguments(program, proposed, save, Parent()), output) != 0) return false;
    const std::string given = first_line(output);  // the helper's own path
    if (given.empty()) return false;
    std::string chosen = inside_path(given);
    const bool extended = save && !default_extension.empty() && path_extension(chosen).empty();
    if (extended) chosen += "." + default_extension;
    struct stat seen;
    const bool helper_asked = program == "kdialog" && !extended && ::stat(given.c_str(), &seen) == 0;
    if (save && !helper_asked && file_exists(chosen)) {
      // In both languages, as the dialogs around it are in the desktop's.
      const std::string name = "\"" + path_file_name(chosen) + "\"";
      const std::string question = name + " は既に存在します。上書きしますか?\n" + name + " already exists. Overwrite it?";
      output.clear();
      const int answer = RunHelper(QuestionArguments(program, question, Parent()), output);
      if (answer == 1) {
        proposed = inside_path(given);
        continue;
      }
      if (answer != 0) return false;  // closed, or the question failed: cancelled
    }
    path = chosen;
    return true;
  }
  log_message("FileDialog::Show: %d answers of no; cancelled", kQuestionsAllowed + 1);
  return false;
}

std::string save_dialog(const std::string& title, const std::string& name, WindowHandle owner) {
  FileDialog dialog;
  dialog.owner = owner;
  dialog.title = title;
  dialog.default_extension = "sav";
  dialog.descriptions.push_back("セーブデータ(*.sav)");
  dialog.patterns.push_back("*.sav");
  bool save = !name.empty();
  std::string file = save ? name : std::string("*.sav");
  // Without a documents folder the name stays relative, not under the root.
  std::string documents = documents_folder();
  std::string path = documents.empty() ? file : join_path(documents, file);
  return dialog.Show(path, save) ? path : std::string();
}
