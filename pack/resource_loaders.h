// Resource loaders: a resource named by folder and name, found through
// open_resource and handed to the reader of its kind. Each kind's loader lives
// with its reader so that no folder includes upwards: texts here, images,
// sprites and frame sets in graphics/image_resource.h, sounds in
// audio/sound_resource.h. All of them give false, and leave the target as it
// was, when nothing is found.
#pragma once
#include <string>

// Tries "txt", then the bare name. The whole resource, cut at its first zero
// byte, with no conversion of any kind.
bool load_text_resource(std::string& out, const char* folder, const char* name);
