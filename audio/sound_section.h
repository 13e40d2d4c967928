// The sound lock: the one recursive section that guards every sound's source
// and decoder, the sound ports and the set of live ports.
#pragma once
#include "foundation/section.h"

extern Section sound_section;
