#include "scriptapi/class_spot.h"

#include <string>

#include "scriptapi/class_sprite.h"
#include "sqbind/squat_class.h"
#include "view/spot_map.h"

namespace {

constexpr SQInteger kExact = SQ_MATCHTYPEMASKSTRING;

Squat args(HSQUIRRELVM vm) { return Squat(vm, false); }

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

SQInteger spot_move(HSQUIRRELVM vm) {
  Spot* spot = get_spot(vm, 1);
  if (!spot) return -1;
  Squat a = args(vm);
  spot->Move(a.GetInt(2, 0), a.GetInt(3, 0));
  return 0;
}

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
    Sprite* out = push_new_sprite(vm);
    if (!out) return -1;
    *out = *state;
  } else {
    return -1;
  }
  return 1;
}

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
    const Sprite* source = get_sprite(vm, 3);
    if (!source) return -1;
    *state = *source;
  } else {
    return -1;
  }
  return 0;
}

SQInteger spot_constructor(HSQUIRRELVM vm) {
  SQUserPointer old = nullptr;
  if (SQ_FAILED(sq_getinstanceup(vm, 1, &old, type_tag<Spot>()))) return -1;
  sq_setinstanceup(vm, 1, new Spot);
  sq_setreleasehook(vm, 1, release_hook<Spot>);
  delete static_cast<Spot*>(old);
  return 0;
}

}  // namespace

Spot* get_spot(HSQUIRRELVM vm, SQInteger idx) {
  SQUserPointer up = nullptr;
  if (SQ_FAILED(sq_getinstanceup(vm, idx, &up, type_tag<Spot>()))) return nullptr;
  return static_cast<Spot*>(up);
}

void register_spot(HSQUIRRELVM vm) {
  Squat squat(vm, false);
  Squat::Section section(squat);
  sq_pushroottable(vm);
  const SQInteger root = sq_gettop(vm);
  if (SQ_FAILED(sq_newclass(vm, SQFalse))) squat.ReportError("Squat::NewClass");
  const SQInteger cls = sq_gettop(vm);
  squat.Func(cls, "Move", spot_move, "xii", kExact);
  squat.Func(cls, "_get", spot_get, "xs", kExact);
  squat.Func(cls, "_set", spot_set, "xsi|x|b|s", kExact);
  squat.Func(cls, "constructor", spot_constructor);
  sq_settypetag(vm, cls, type_tag<Spot>());
  sq_pushstring(vm, "Spot", -1);
  sq_push(vm, cls);
  if (SQ_FAILED(sq_newslot(vm, root, SQFalse))) squat.ReportError("Squat::Bind");
}
