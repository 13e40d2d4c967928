// What a missing story script's load error says: where the script was
// looked for, and a folder or file beside it that looks meant for it.
#pragma once
#include <string>

// "ロードエラー「NAME」: no GAME/script/NAME.txt", then what is near it.
std::string missing_script_message(const char* name);
