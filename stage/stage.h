// The stage: eleven image slots composed into the 1280 x 720 screen, their
// queued motions, the image, order and filter commands and the save record.
//   image_port.h      ImagePort, active/pending order, filter pair,
//                     compose_stage, clear_stage, assign_stage_image
//   image_action.h    Move, Action, ImageAction; commit_stage,
//                     step_all_actions, finish_all_actions
//   action_command.h  "img", "img0" to "img9" and their word parsers
//   order_commands.h  "imgx" and "filter"
//   stage_record.h    save_stage, load_stage
//   stage_module.h    stage_module_init / stage_module_exit
#pragma once
#include "stage/action_command.h"
#include "stage/image_action.h"
#include "stage/image_port.h"
#include "stage/order_commands.h"
#include "stage/stage_module.h"
#include "stage/stage_record.h"
