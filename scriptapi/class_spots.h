// The script class "Spots": clickable spot maps from layered pictures, hit
// tested against the mouse and drawn onto the screen image.
#pragma once
#include <cstdint>

#include "sqbind/squat.h"

void register_spots(HSQUIRRELVM vm);

// The mouse in logical screen coordinates. The shell sits above this folder
// and installs its own at start-up; until then the mouse stands at 0, 0.
using MouseAxis = int32_t (*)();
void set_spots_mouse(MouseAxis x, MouseAxis y);
