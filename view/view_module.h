// The view: the screen object and its transitions (image_view.h), the view
// story commands (transition_commands.h, page_commands.h, effect_commands.h,
// stop_commands.h) and spot maps (spot_map.h).
#pragma once
#include "foundation/module.h"

// Makes the transition images and registers ".", "fade", "wipe", "page", "wait", "shake", "flash",
// "movie", "reset".
void view_module_init();
// Unregisters the commands and releases the transition images.
void view_module_exit();
inline constexpr Module kViewUnit{"view commands", view_module_init, view_module_exit, 13};
