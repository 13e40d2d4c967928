// The script class "Glyph": the scripts' text renderer, over GlyphBuilder.
#pragma once
#include "sqbind/squat.h"

void register_glyph(HSQUIRRELVM vm);
