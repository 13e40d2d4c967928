// The stage: eleven image slots composed into the 1280 x 720 screen, their
// queued motions, the image, order and filter commands and the save record.
//   stage_module.h    Stage (slots, orders, filter, motions, composition,
//                     snapshots), the_stage(), stage_module_init / _exit
//   image_port.h      ImagePort, one slot; ColorFilter
//   image_action.h    Move, Action, ImageAction, a slot's queued motions
//   action_command.h  "img", "img0" to "img9" and their word parsers
//   order_commands.h  "imgx" and "filter"
//   stage_record.h    save_stage, load_stage
#pragma once
#include "stage/action_command.h"
#include "stage/image_action.h"
#include "stage/image_port.h"
#include "stage/order_commands.h"
#include "stage/stage_module.h"
#include "stage/stage_record.h"
