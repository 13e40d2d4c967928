// Pack archives and the resource store: resources by folder and name.
//   pack_constants.h  (private) the constants archives are built with (one place)
//   pack_hash.h       key and name hashes, block check word, descrambling; the game's key
//   pack_loader.h     PackLoader: one archive, its index by folder and name hash
//   pack_storage.h    PackStorage (archives by version, then loose folders), pack_in,
//                     pack_in_cash, open_resource and the program's one store
//   resource_loaders.h load_text_resource (pictures load in graphics/, sounds in audio/)
#pragma once
#include "pack/pack_hash.h"
#include "pack/pack_loader.h"
#include "pack/pack_storage.h"
#include "pack/resource_loaders.h"
