// The script class "Spot": one clickable spot with its flags and sprites.
#include "scriptapi/class_spot.h"

#include <string>

#include "scriptapi/class_sprite.h"
#include "sqbind/squat_class.h"
#include "view/spot_map.h"

namespace {

// As the count passed to the binder, this makes the script call match the type mask's length
// exactly. A negative count instead sets a minimum number of arguments, the instance included.
constexpr SQInteger kExact = SQ_MATCHTYPEMASKSTRING;

Squat args(HSQUIRRELVM vm) { return Squat(vm, false); }

// Maps a property key to one of the spot's seven state sprites. An unknown key gives null, so the
// caller can try the next key table or fail.
Sprite* state_sprite(Spot& spot, const std::string& key) {
  if (key == "normal") return &spot.normal;
  if (key == "disable") return &spot.disable;
  if (key == "popup") return &spot.popup;
  if (key == "label") return &spot.label;
  if (key == "hover") return &spot.hover;
  if (key == "active") return &spot.active;
  if (key == "mask") return &spot.mask;
  return nullptr;
}

// Hands out pointers so that _get and _set share one key table. Null means the key is not an
// integer property.
int32_t* number(Spot& spot, const std::string& key) {
  if (key == "id") return &spot.id;
  if (key == "x") return &spot.x;
  if (key == "y") return &spot.y;
  return nullptr;
}

bool* flag(Spot& spot, const std::string& key) {
  if (key == "is_visible") return &spot.is_visible;
  if (key == "is_enable") return &spot.is_enable;
  if (key == "is_active") return &spot.is_active;
  return nullptr;
}

// Slot 1 holds the instance itself. The exact mask guarantees both coordinates are present.
SQInteger spot_move(HSQUIRRELVM vm) {
  Spot* spot = get_spot(vm, 1);
  if (!spot) return -1;
  Squat a = args(vm);
  spot->Move(a.GetInt(2, 0), a.GetInt(3, 0));
  return 0;
}

// Keys are tried in a fixed order: name, the integers, the flags, then the sprites. An unknown key
// returns -1, so the script sees a failed lookup.
SQInteger spot_get(HSQUIRRELVM vm) {
  Spot* spot = get_spot(vm, 1);
  if (!spot) return -1;
  const std::string key = args(vm).GetString(2, "");
  if (key == "name") {
    sq_pushstring(vm, spot->name.c_str(), SQInteger(spot->name.size()));
  } else if (int32_t* n = number(*spot, key)) {
    sq_pushinteger(vm, *n);
  } else if (bool* f = flag(*spot, key)) {
    sq_pushbool(vm, *f);
  } else if (Sprite* state = state_sprite(*spot, key)) {
    // The script receives a separate Sprite instance assigned from the state sprite. Setting the
    // spot's sprite needs _set.
    Sprite* out = push_new_sprite(vm);
    if (!out) return -1;
    *out = *state;
  } else {
    return -1;
  }
  return 1;
}

// The mask admits an integer, instance, bool or string value, and each key reads it its own way. A
// numeric key given anything but an integer stores 0.
SQInteger spot_set(HSQUIRRELVM vm) {
  Spot* spot = get_spot(vm, 1);
  if (!spot) return -1;
  Squat a = args(vm);
  const std::string key = a.GetString(2, "");
  const SQObjectType type = sq_gettype(vm, 3);
  if (key == "name") {
    spot->name = a.GetString(3, "");
  } else if (int32_t* n = number(*spot, key)) {
    *n = type == OT_INTEGER ? a.GetInt(3, 0) : 0;
  } else if (bool* f = flag(*spot, key)) {
    *f = a.GetBool(3, false);
  } else if (Sprite* state = state_sprite(*spot, key)) {
    // An instance that is not a Sprite fails the set and leaves the state sprite as it was.
    const Sprite* source = get_sprite(vm, 3);
    if (!source) return -1;
    *state = *source;
  } else {
    return -1;
  }
  return 0;
}

// Each instance gets its own Spot object. If attaching fails, the constructor returns -1.
SQInteger spot_constructor(HSQUIRRELVM vm) {
  return attach_new_object<Spot>(vm) ? 0 : -1;
}

}  // namespace

Spot* get_spot(HSQUIRRELVM vm, SQInteger idx) { return instance_object<Spot>(vm, idx); }

// Spot binds plain natives rather than SquatClass methods, so each one fetches its Spot from slot
// 1 through get_spot.
void register_spot(HSQUIRRELVM vm) {
  ClassBinder binder(vm, "Spot", type_tag<Spot>());
  binder.Native("Move", spot_move, "xii", kExact);
  binder.Native("_get", spot_get, "xs", kExact);
  binder.Native("_set", spot_set, "xsi|x|b|s", kExact);
  binder.Native("constructor", spot_constructor);
}
