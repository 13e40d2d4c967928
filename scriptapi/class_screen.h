// The script class "Screen": drawing into the shared screen image, and the
// stage changes of the "." command run frame by frame, over ImageView.
#pragma once
#include "sqbind/squat.h"

void register_screen(HSQUIRRELVM vm);
