// The save-file dialog, shown by a helper program (zenity, else kdialog)
// run directly, without a shell. With neither, or without a display, the
// dialog counts as cancelled and the log says why. A close asked for while
// it is up (a signal, the window's close button) ends the helper and counts
// as cancelled too. Meanwhile the window it belongs to is still presented,
// and the dialog kept above it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/message.h"

class FileDialog {
public:
  std::string title;
  std::string default_extension;  // added to a chosen name without one; "" for none
  std::vector<std::string> descriptions;
  std::vector<std::string> patterns;  // parallel to descriptions
  WindowHandle owner = 0;  // the window the dialog belongs to; 0 for none

  // Each entry as description NUL pattern NUL, then one more NUL.
  std::string Filter() const;
  // The helper's argument list for this dialog (argv[0] is the program);
  // a parent other than 0 is the owner's number for the helper's own option
  // that names its parent window.
  std::vector<std::string> Arguments(const std::string& program, const std::string& path, bool save,
                                     uint64_t parent = 0) const;
  // The helper's argument list for a yes/no question over the dialog.
  std::vector<std::string> QuestionArguments(const std::string& program, const std::string& question,
                                             uint64_t parent = 0) const;
  // On true, path holds the chosen file's engine path; on false it is unchanged.
  bool Show(std::string& path, bool save) const;

private:
  std::vector<std::string> Opening(const std::string& program, const char* zenity_kind, uint64_t parent) const;
  int RunHelper(const std::vector<std::string>& args, std::string& output) const;
  uint64_t Parent() const;
};

// The chosen path, or "" when the player cancels. A name proposes a file to
// save in the documents folder; the empty name opens an existing save file.
std::string save_dialog(const std::string& title, const std::string& name, WindowHandle owner = 0);
