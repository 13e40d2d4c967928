// The script API: what the game's Squirrel scripts can call, on the system
// VM: root functions, input-code constants, the engine classes and the
// objects "var" and "com", and the story command "system".
//   system_api.h        the unit's start-up and exit, and the parts of the set-up
//   class_screen.h      "Screen": the screen image and the "." change by frames
//   class_sprite.h      "Sprite": a script's own images
//   class_images.h      "Images": a picture file's layers as sprites
//   class_spot.h        "Spot": one clickable spot as a value
//   class_spots.h       "Spots": spot maps, hit tested and drawn
//   class_glyph.h       "Glyph": the scripts' text renderer
//   script_object.h     the objects "var" and "com"
//   system_command.h    the story command "system"
//   script_api_state.h  (private) everything the unit owns
#pragma once
#include "scriptapi/class_glyph.h"
#include "scriptapi/class_images.h"
#include "scriptapi/class_screen.h"
#include "scriptapi/class_spot.h"
#include "scriptapi/class_spots.h"
#include "scriptapi/class_sprite.h"
#include "scriptapi/script_object.h"
#include "scriptapi/system_api.h"
#include "scriptapi/system_command.h"
