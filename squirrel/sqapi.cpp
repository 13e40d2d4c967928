// sqapi.cpp - the public C API over the VM internals.
#include "squirrel.h"
