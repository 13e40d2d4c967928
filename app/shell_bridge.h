// Wires the game shell to the units above it: the stage, the view, the
// sound and the script API reach the shell's pump, input, presentation and
// settings and the VM's hooks through the interfaces they declare; the shell
// reaches the stage and the sound through the links it declares, and its
// save block gets their records.
#pragma once

void shell_bridge_module_init();
void shell_bridge_module_exit();
