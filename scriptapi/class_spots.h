// The script class "Spots": clickable spot maps from layered pictures, hit
// tested against the mouse and drawn onto the screen image.
#pragma once
#include <cstdint>

#include "sqbind/squat.h"

void register_spots(HSQUIRRELVM vm);

// The mouse in logical screen coordinates: the shell's, as its pump last
// stored it. Tests may install their own; null restores the shell's.
using MouseAxis = int32_t (*)();
void set_spots_mouse(MouseAxis x, MouseAxis y);
