// The "Config" table's settings as the shell reads and writes them.
#include "shell/game_config.h"

#include "sqbind/squat.h"

int32_t shell_config(const char* key) { return system_vm.vm ? get_config(key) : 0; }

void set_shell_config(const char* key, int32_t value) {
  if (system_vm.vm) set_config(key, value);
}

void assign_shell_config(const char* key, int32_t value) {
  if (system_vm.vm) assign_config(key, value);
}
