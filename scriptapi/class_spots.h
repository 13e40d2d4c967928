// The script class "Spots": clickable spot maps from layered pictures, hit
// tested against the mouse and drawn onto the screen image.
#pragma once
#include "sqbind/squat.h"

void register_spots(HSQUIRRELVM vm);
