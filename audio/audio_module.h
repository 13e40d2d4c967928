// Start-up and tear-down of the story's sound: the five channels and their
// commands.
#pragma once
#include "foundation/module.h"

// Builds the channels and registers "bgm", "env", "se", "voice", "sound".
void sound_commands_module_init();
// Unregisters the commands, then destroys the channels (stopping what still
// plays).
void sound_commands_module_exit();
inline constexpr Module kSoundCommandsUnit{"sound commands", sound_commands_module_init,
                                           sound_commands_module_exit, 12};
