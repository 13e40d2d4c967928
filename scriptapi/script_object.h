// The objects "var" and "com": each the one instance of a class that is
// stored nowhere, whose "_set" and "_get" give names their meaning.
#pragma once
#include "squirrel/squirrel.h"

// Makes the class and its instance on system_vm and stores the instance in
// the root table under name; each failing step is logged and the rest goes on.
void make_script_object(const char* name, SQFUNCTION set, const char* set_mask, SQFUNCTION get);
