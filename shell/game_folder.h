// The game's folder: archives, loose resource folders and movies live
// there. The program's own folder unless the command line names another.
#pragma once
#include <string>

// An engine path ending in a separator.
const std::string& game_folder();
// Empty restores the program's folder.
void set_game_folder(const std::string& folder);
