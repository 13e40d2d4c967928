// The script class "Images": a picture file's layers as sprites.
#include "scriptapi/class_images.h"

#include <exception>
#include <new>

#include "foundation/error.h"
#include "graphics/image.h"
#include "graphics/image_resource.h"
#include "scriptapi/class_sprite.h"
#include "sqbind/squat_class.h"

namespace {

using ImagesClass = SquatClass<Frames>;
using Param = ImagesClass::Param;
constexpr SQInteger kExact = SQ_MATCHTYPEMASKSTRING;

// A missing resource keeps what the set held; a damaged one raises.
int load(Frames& frames, Param& p) {
  try {
    load_frames_resource(frames, "system", p.GetString(2, ""));
  } catch (const std::exception& e) {
    // The script's "out of memory" at its place, as any of its values.
    if (is_out_of_memory(e)) throw std::bad_alloc();
    throw;
  }
  return 0;
}

int construct(Frames& frames, Param& p) {
  frames.clear();
  return load(frames, p);
}

int get(Frames& frames, Param& p) {
  const bool by_index = sq_gettype(p.vm, 2) == OT_INTEGER;
  const int32_t index = p.GetInt(2, -1);
  const std::string name = p.GetString(2, "");
  Sprite* sprite = push_new_sprite(p.vm);
  if (!sprite) return -1;
  if (by_index) {
    // Negative indices are out of range too.
    if (static_cast<uint32_t>(index) < frames.size()) *sprite = frames[static_cast<size_t>(index)];
  } else {
    *sprite = frames.Find(name);
  }
  return 1;
}

}  // namespace

void register_images(HSQUIRRELVM vm) {
  ImagesClass::Binder b(vm, "Images");
  b.Method("Load", load, "xs", kExact);
  b.Method("_get", get, "xi|s", kExact);
  b.Method("constructor", construct, ".s", kExact);
}
