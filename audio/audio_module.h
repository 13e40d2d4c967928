// Start-up and tear-down of the story's sound: the five channels and their
// commands.
#pragma once

// Builds the channels and registers "bgm", "env", "se", "voice", "sound".
void sound_command_module_init();
// Unregisters the commands, then destroys the channels (stopping what still
// plays).
void sound_command_module_exit();
