// Root functions for save data: script values and the engine's state block
// in files the scripts open themselves, the save folder and the save dialog.
// A save that did not reach the file in full reports failure, so a full disk
// or a file opened for reading never passes for a good save.
#include "foundation/error.h"
#include "scriptapi/system_api.h"
#include "shell/game_window.h"
#include "shell/save_block.h"
#include "shell/save_dialog.h"
#include "shell/save_folder.h"
#include "sqbind/sqfile_stream.h"
#include "squirrel/sqstdio.h"

namespace {

constexpr SQInteger kExact = SQ_MATCHTYPEMASKSTRING;

// Writes held in the C library's buffer fail only when it is flushed, and a
// full disk shows only there.
bool flushed(SQFILE file, bool written, const char* label) {
  if (sqstd_fflush(file) == 0) return written;
  if (written) log_message("%s: %s", label, "write error");
  return false;
}

// Each of the four file functions fails with the io library's "not a file"
// when its first argument is another instance.

// true when the value (the call's top) was written in full.
SQInteger save(HSQUIRRELVM vm) {
  SQFILE file = nullptr;
  if (SQ_FAILED(sqstd_getfile(vm, 2, &file))) return -1;
  sqfile_stream stream(file);
  Squat p(vm, false);
  const bool written = p.WriteValue(stream);
  return push_bool(vm, flushed(file, written, "Save"));
}

// The next value; null at the end of the file. Cut or damaged data (a count
// beyond the bytes left among them) also gives null, with a line in the log.
SQInteger load(HSQUIRRELVM vm) {
  SQFILE file = nullptr;
  if (SQ_FAILED(sqstd_getfile(vm, 2, &file))) return -1;
  sqfile_stream stream(file);
  const bool at_end = stream.rest() <= 0;
  Squat p(vm, false);
  if (!p.ReadValue(stream) && !at_end) log_message("%s: %s", "Load", "セーブデータが壊れている");
  return 1;
}

SQInteger save_state_function(HSQUIRRELVM vm) {
  SQFILE file = nullptr;
  if (SQ_FAILED(sqstd_getfile(vm, 2, &file))) return -1;
  sqfile_stream stream(file);
  const bool written = save_state(stream);
  return push_bool(vm, flushed(file, written, "SaveState"));
}

SQInteger load_state_function(HSQUIRRELVM vm) {
  SQFILE file = nullptr;
  if (SQ_FAILED(sqstd_getfile(vm, 2, &file))) return -1;
  sqfile_stream stream(file);
  return push_bool(vm, load_state(stream));
}

SQInteger push_string(HSQUIRRELVM vm, const std::string& text) {
  sq_pushstring(vm, text.c_str(), SQInteger(text.size()));
  return 1;
}

SQInteger save_path_function(HSQUIRRELVM vm) {
  Squat p(vm, false);
  return push_string(vm, save_path(p.GetString(2, "")));
}

SQInteger save_dialog_function(HSQUIRRELVM vm) {
  Squat p(vm, false);
  const std::string title = p.GetString(2, "");
  return push_string(vm, save_dialog(title, p.GetString(3, ""), main_window_handle()));
}

constexpr RootFunction kSaveFunctions[] = {
    {"Save", save, ".x.", kExact},
    {"Load", load, ".x", kExact},
    {"SaveState", save_state_function, ".x", kExact},
    {"LoadState", load_state_function, ".x", kExact},
    {"SavePath", save_path_function, ".s", kExact},
    {"SaveDialog", save_dialog_function, ".ss", kExact},
};

}  // namespace

std::span<const RootFunction> save_functions() { return kSaveFunctions; }
