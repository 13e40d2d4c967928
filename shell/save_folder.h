// Where the game keeps its files: the save folder (in the game folder when
// that folder is writable, else the XDG data folder, else the XDG config
// folder, else the current folder; when none of them takes files, stderr
// says so once and the game plays on) and the user's documents folder.
#pragma once
#include <string>

// The documents entry of the XDG user folders; "" when there is none.
std::string documents_folder();
// True when the folder exists, or can be made (one level), and takes a file.
bool is_writable_folder(const std::string& path);
// Chooses afresh on every call; only save_path uses it.
std::string save_directory();
// A bare file name joined to the save folder (chosen on the first call in a
// run of the shell's unit and kept for that run); a name with a folder part
// comes back unchanged.
std::string save_path(const std::string& name);
// True once the save folder was chosen and none took files (stderr said so,
// once in a run of the shell's unit).
bool nowhere_to_save();
