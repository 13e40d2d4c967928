// The resource loader for sounds (see sound_resource.h).
#include "audio/sound_resource.h"

#include "foundation/text.h"
#include "pack/pack_storage.h"

bool load_sound_resource(Sound& sound, const char* folder, const char* name) {
  pack_in in;
  if (!open_resource(in, folder, name, strings{"ogg"})) return false;
  // The sound shares the found stream, so it outlives this pack_in.
  sound.Open(in);
  sound.file_name = std::string(folder) + "/" + name;
  return true;
}
