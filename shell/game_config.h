// Settings of the game's "Config" table as the shell reads and writes them.
#pragma once
#include <cstdint>

// get_config / set_config on the engine's VM; before the VM is open (tests of
// the shell alone) every key reads 0 and writes are dropped.
int32_t shell_config(const char* key);
void set_shell_config(const char* key, int32_t value);
// Writes the slot without calling the game's "SaveConfig".
void assign_shell_config(const char* key, int32_t value);
