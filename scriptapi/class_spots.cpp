// The script class "Spots": spot maps from layered pictures, hit-tested and drawn.
#include "scriptapi/class_spots.h"

#include <string>

#include "foundation/saturate.h"
#include "graphics/image.h"
#include "graphics/image_resource.h"
#include "scriptapi/class_spot.h"
#include "scriptapi/class_sprite.h"
#include "shell/interaction.h"
#include "sqbind/squat_class.h"
#include "view/spot_map.h"

namespace {

using SpotsClass = SquatClass<SpotMap>;
using Param = SpotsClass::Param;
// As the count passed to the binder, this makes calls match the mask length exactly. The negative
// counts in register_spots set a minimum, the instance included, so trailing arguments may be left
// out and take GetInt/GetBool defaults.
constexpr SQInteger kExact = SQ_MATCHTYPEMASKSTRING;

int unload(SpotMap& map, Param&) {
  map.Unload();
  return 0;
}

// A name loads from "system", an "Images" instance lends its layers; either
// way every spot is hidden after. Anything else changes nothing.
int load(SpotMap& map, Param& p) {
  // The resource is read into a local Frames first. If load_frames_resource throws, the method
  // exits before the map is touched, and the map keeps what it had.
  if (sq_gettype(p.vm, 2) == OT_STRING) {
    Frames frames;
    load_frames_resource(frames, "system", p.GetString(2, ""));
    map.Load(frames);
    map.VisibleAll(false);
    return 0;
  }
  // The stack-height check covers construct, which is registered without a mask and may be called
  // with no argument. Then nothing is loaded.
  Frames* frames = sq_gettop(p.vm) >= 2 ? instance_object<Frames>(p.vm, 2) : nullptr;
  if (frames) {
    map.Load(*frames);
    map.VisibleAll(false);
  }
  return 0;
}

// An integer removes by id. Otherwise the mask leaves only a string, which removes by name.
int remove(SpotMap& map, Param& p) {
  if (sq_gettype(p.vm, 2) == OT_INTEGER) map.RemoveById(p.GetInt(2, 0));
  else map.RemoveByName(p.GetString(2, ""));
  return 0;
}

int bind(SpotMap& map, Param& p) {
  map.Bind(p.GetString(2, ""), p.GetInt(3, 0));
  return 0;
}

// The target argument is only there for the scripts' symmetry with Screen.
int draw(SpotMap& map, Param& p) {
  // Slot 2 holds the target, so x and y are slots 3 and 4. A left-out draw flag reads as true, and
  // left-out coordinates read as 0.
  Image screen = screen_image();
  map.Draw(screen, p.GetInt(3, 0), p.GetInt(4, 0), p.GetBool(5, true));
  return 0;
}

// A value that is not a Spot returns -1 and adds nothing.
int add(SpotMap& map, Param& p) {
  const Spot* spot = get_spot(p.vm, 2);
  if (!spot) return -1;
  map.Add(*spot);
  return 0;
}

// The script's offset is subtracted from the mouse position before hit-testing. For example, mouse
// 300,200 with offset 100,50 tests 200,150. Negating in int64 keeps an offset of INT32_MIN from
// overflowing, and add_saturated bounds the sum.
int check(SpotMap& map, Param& p) {
  sq_pushinteger(p.vm, map.Check(add_saturated(get_mouse_x(), -int64_t{p.GetInt(2, 0)}),
                                 add_saturated(get_mouse_y(), -int64_t{p.GetInt(3, 0)})));
  return 1;
}

int pos_h(SpotMap& map, Param& p) {
  sq_pushinteger(p.vm, map.GetPosH(p.GetInt(2, 0)));
  return 1;
}

int pos_v(SpotMap& map, Param& p) {
  sq_pushinteger(p.vm, map.GetPosV(p.GetInt(2, 0)));
  return 1;
}

// With count -1 the bool may be left out, and then it reads as true. The same holds for EnableAll
// and ActiveAll.
int visible_all(SpotMap& map, Param& p) {
  map.VisibleAll(p.GetBool(2, true));
  return 0;
}
int enable_all(SpotMap& map, Param& p) {
  map.EnableAll(p.GetBool(2, true));
  return 0;
}
int active_all(SpotMap& map, Param& p) {
  map.ActiveAll(p.GetBool(2, true));
  return 0;
}
// With count -2 only the id is required. A left-out state reads as true.
int visible(SpotMap& map, Param& p) {
  map.Visible(p.GetInt(2, 0), p.GetBool(3, true));
  return 0;
}
int enable(SpotMap& map, Param& p) {
  map.Enable(p.GetInt(2, 0), p.GetBool(3, true));
  return 0;
}
int active(SpotMap& map, Param& p) {
  map.Active(p.GetInt(2, 0), p.GetBool(3, true));
  return 0;
}
int switch_mode(SpotMap& map, Param& p) {
  map.switch_mode = p.GetBool(2, true);
  return 0;
}

// A value that is not a Sprite is ignored and still returns 0, while Add returns -1 in that case.
int add_sprite(SpotMap& map, Param& p) {
  if (const Sprite* sprite = get_sprite(p.vm, 2)) map.sprites.push_back(*sprite);
  return 0;
}

// A new instance of the root table's "Spot", filled with a copy of the spot
// of that id or name (appended when the map has none).
int get(SpotMap& map, Param& p) {
  // The key is read both as an id and as a name up front, and only the one chosen by by_id is
  // used.
  const bool by_id = sq_gettype(p.vm, 2) == OT_INTEGER;
  const int32_t id = p.GetInt(2, 0);
  const std::string name = p.GetString(2, "");
  // The stack height is remembered so that each failure path can trim what ReportError left
  // behind. Either way, one class-or-null value ends up on top.
  const SQInteger base = sq_gettop(p.vm);
  sq_pushroottable(p.vm);
  sq_pushstring(p.vm, "Spot", -1);
  if (SQ_FAILED(sq_get(p.vm, -2))) {
    p.ReportError("Spot");
    sq_settop(p.vm, base);
    sq_pushnull(p.vm);
  } else {
    // Drops the root table, leaving the Spot class on top.
    sq_remove(p.vm, -2);
  }
  // The root table is passed as this, and calling the class constructs a new instance as the
  // call's result.
  sq_pushroottable(p.vm);
  // On success, the call pushes the instance above the class. On failure, the stack is cut back to
  // the class slot and null stands in as the result. Removing slot -2 then leaves just the result.
  if (SQ_FAILED(sq_call(p.vm, 1, SQTrue, SQTrue))) {
    p.ReportError("Squat::Call");
    sq_settop(p.vm, base + 1);
    sq_pushnull(p.vm);
  }
  sq_remove(p.vm, -2);
  // After a failed construction the top is null, so get_spot gives null and the method returns -1.
  Spot* out = get_spot(p.vm, -1);
  if (!out) return -1;
  *out = by_id ? map.FindById(id) : map.FindByName(name);
  return 1;
}

// Construction is only a load, so a name or an Images instance fills the map. With no argument,
// load leaves the map as created.
int construct(SpotMap& map, Param& p) { return load(map, p); }

}  // namespace

// Load's mask takes a string or any instance, and load picks the Frames case by type. Draw's -1
// lets even the target be left out.
void register_spots(HSQUIRRELVM vm) {
  SpotsClass::Binder b(vm, "Spots");
  b.Method("Unload", unload, "x", kExact);
  b.Method("Load", load, "xs|x", kExact);
  b.Method("Remove", remove, "xs|i", kExact);
  b.Method("Bind", bind, "xsi", kExact);
  b.Method("Draw", draw, "xxiib", -1);
  b.Method("Add", add, "xx", kExact);
  b.Method("Check", check, "xii", -1);
  b.Method("GetPosH", pos_h, "xi", kExact);
  b.Method("GetPosV", pos_v, "xi", kExact);
  b.Method("VisibleAll", visible_all, "xb", -1);
  b.Method("EnableAll", enable_all, "xb", -1);
  b.Method("ActiveAll", active_all, "xb", -1);
  b.Method("Visible", visible, "xib", -2);
  b.Method("Enable", enable, "xib", -2);
  b.Method("Active", active, "xib", -2);
  b.Method("SwitchMode", switch_mode, "xb", -1);
  b.Method("AddSprite", add_sprite, "xx", kExact);
  b.Method("_get", get, "xi|s", kExact);
  b.Method("constructor", construct, nullptr, kExact);
}
