// The game's pack key, given by the build.
#include "pack/pack_hash.h"

#ifndef TAVI_PACK_KEY
#error "TAVI_PACK_KEY comes from the build (CMake cache variable TAVI_PACK_KEY)"
#endif
static_assert(sizeof(TAVI_PACK_KEY) == 11, "the pack key has ten characters");

const char* pack_game_key() { return TAVI_PACK_KEY; }
