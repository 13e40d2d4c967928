// Wires the game shell to the units above it: the stage and the view reach
// the shell's pump, input, presentation and settings and the VM's hooks
// through the interfaces they declare; the shell reaches the stage (and, once
// it lands, the sound) through the links it declares.
#pragma once

void shell_bridge_init();
void shell_bridge_exit();
