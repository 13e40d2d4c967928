// The script class "Images": a loaded picture file with its layers, handed
// to scripts as sprites that share the layers' pixels.
#pragma once
#include "sqbind/squat.h"

void register_images(HSQUIRRELVM vm);
