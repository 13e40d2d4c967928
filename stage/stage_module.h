// Start-up and tear-down of the stage: the eleven slots and their runners,
// and the image, order and filter commands.
#pragma once
#include "foundation/module.h"

// Slots empty, queues empty, filter off; registers "img", "img0" to "img9",
// "imgx" and "filter", in that order.
void stage_module_init();
// Unregisters the commands; empties every slot, queue and list.
void stage_module_exit();
inline constexpr Module kStageUnit{"stage", stage_module_init, stage_module_exit, 4};
