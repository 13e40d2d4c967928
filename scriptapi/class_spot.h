// The script class "Spot": one clickable spot as a value, with its flags and
// seven state sprites. Spot maps copy spots in and out of instances.
#pragma once
#include "sqbind/squat.h"

class Spot;

void register_spot(HSQUIRRELVM vm);
// The Spot of the instance at idx; null when it is none.
Spot* get_spot(HSQUIRRELVM vm, SQInteger idx);
