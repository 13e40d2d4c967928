// The view: the stage turned into frames on the screen, the transitions
// between scenes, the view's story commands and the clickable spot maps.
//   view_module.h         the unit's start-up and exit
//   image_view.h          ImageView, the screen object: a stage change as frames
//   transition_images.h   the three full-screen pictures transitions share
//   transition_commands.h ".", "fade" and "wipe"
//   page_commands.h       "page" and "wait"
//   effect_commands.h     "shake" and "flash"
//   stop_commands.h       "movie" and "reset"
//   spot_map.h            spot maps: clickable regions from a picture's layers
#pragma once
#include "view/effect_commands.h"
#include "view/image_view.h"
#include "view/page_commands.h"
#include "view/spot_map.h"
#include "view/stop_commands.h"
#include "view/transition_commands.h"
#include "view/transition_images.h"
#include "view/view_module.h"
