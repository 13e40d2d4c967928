// The script class "Sprite": a script's own images and their drawing.
#include "scriptapi/class_sprite.h"

#include <exception>
#include <new>

#include "foundation/error.h"
#include "graphics/blit.h"
#include "graphics/image_resource.h"
#include "graphics/png.h"
#include "platform/downscale.h"
#include "shell/interaction.h"
#include "sqbind/script_memory.h"
#include "sqbind/sqfile_stream.h"
#include "sqbind/squat_class.h"
#include "squirrel/sqstdio.h"
#include "stage/stage_module.h"

namespace {

// As the count passed to the binder, this makes calls match the mask length exactly. The negative
// counts in kMethods set a minimum, the instance included.
constexpr SQInteger kExact = SQ_MATCHTYPEMASKSTRING;
// The size given to a sprite with no pixels before Base composes the stage into it.
constexpr int32_t kScreenWidth = 1280;
constexpr int32_t kScreenHeight = 720;

Squat args(HSQUIRRELVM vm) { return Squat(vm, false); }

// Running out of memory, at the scripts' bound or the system's, is the
// script's "out of memory" at its place, not a failed picture.
void pass_out_of_memory(const std::exception& e) {
  // Memory exhaustion is re-thrown as std::bad_alloc. Any other exception returns to the caller's
  // catch, which decides the result.
  if (is_out_of_memory(e)) throw std::bad_alloc();
}

// Negative sizes are refused outright; a zero size keeps the old store, and
// Image::Create refuses (raises) stores beyond its 64-bit checked cap.
int create(Sprite& sprite, int32_t w, int32_t h) {
  // The 4 is the per-pixel byte count, as in sp_alpha's temporary. Negative sizes return -1 before
  // Create sees them, and other failures also give -1.
  if (w < 0 || h < 0) return -1;
  try {
    sprite.Create(4, w, h);
  } catch (const std::exception& e) {
    pass_out_of_memory(e);
    return -1;
  }
  return 0;
}

// Copy brings over the pixels. The alpha flag and the x and y offset are copied after it, so the
// copy draws at the same place with the same alpha handling.
int copy(Sprite& sprite, const Sprite& source) {
  sprite.Copy(source);
  sprite.alpha = source.alpha;
  sprite.x = source.x;
  sprite.y = source.y;
  return 0;
}

// A picture that is found but not read (damaged, or refused for its size)
// gives false and an empty sprite as a missing one does, and the script goes
// on: the reader's error and the load error are in the error log already.
int load(HSQUIRRELVM vm, Sprite& sprite, const char* name, const char* folder) {
  // Releasing first makes a missing picture leave the sprite empty rather than holding its old
  // pixels. The Release in the catch drops anything half loaded.
  sprite.Release();
  try {
    load_sprite_resource(sprite, folder, name);
  } catch (const std::exception& e) {
    sprite.Release();
    pass_out_of_memory(e);
  }
  // The result is whether pixels are now held: true when loaded, false for a missing or unreadable
  // picture.
  sq_pushbool(vm, sprite.Data() != nullptr);
  return 1;
}

// This fails for any value that is not a standard-library file. The constructor relies on that to
// tell a file from a Sprite.
SQFILE get_file(HSQUIRRELVM vm, SQInteger idx) {
  SQFILE file = nullptr;
  if (SQ_FAILED(sqstd_getfile(vm, idx, &file))) return nullptr;
  return file;
}

// The stream wraps the script's file for load_sprite. Read errors give -1, and memory exhaustion
// propagates.
int load_file(Sprite& sprite, SQFILE file) {
  try {
    sqfile_stream in(file);
    load_sprite(sprite, in);
  } catch (const std::exception& e) {
    pass_out_of_memory(e);
    return -1;  // already in the error log
  }
  return 0;
}

// Declares name and returns -1 from the enclosing native when the slot does not hold a Sprite, so
// the rest of the body can use the pointer without checks.
#define SPRITE_AT(name, idx)              \
  Sprite* name = get_sprite(vm, idx);     \
  if (!name) return -1

SQInteger sp_create(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  Squat a = args(vm);
  return create(*s, a.GetInt(2, 0), a.GetInt(3, 0));
}

SQInteger sp_destroy(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  s->Release();
  return 0;
}

SQInteger sp_screen(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  s->Copy(screen_image());
  return 0;
}

SQInteger sp_copy(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  SPRITE_AT(source, 2);
  return copy(*s, *source);
}

// The folder defaults to "system", which count -2 allows by making Load(name) valid.
SQInteger sp_load(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  Squat a = args(vm);
  return load(vm, *s, a.GetString(2, ""), a.GetString(3, "system"));
}

// Any exception from writing the PNG becomes -1.
SQInteger sp_save_file(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  SQFILE file = get_file(vm, 2);
  if (!file) return -1;
  try {
    sqfile_stream out(file);
    save_image_png(*s, out, false);
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

SQInteger sp_load_file(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  SQFILE file = get_file(vm, 2);
  if (!file) return -1;
  return load_file(*s, file);
}

// Draws source into this sprite. The sprite's own alpha flag tells draw_by_arguments whether the
// target has alpha.
SQInteger sp_draw(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  SPRITE_AT(source, 2);
  Squat a = args(vm);
  draw_by_arguments(*s, s->alpha, *source, a);
  return 0;
}

// Opacity defaults to 255 when left out. Layer below reads its arguments the same way.
SQInteger sp_blt(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  SPRITE_AT(source, 2);
  Squat a = args(vm);
  blt_image_opacity(*s, a.GetInt(3, 0), a.GetInt(4, 0), *source, a.GetInt(5, 255));
  return 0;
}

SQInteger sp_layer(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  SPRITE_AT(source, 2);
  Squat a = args(vm);
  layer_image_opacity(*s, a.GetInt(3, 0), a.GetInt(4, 0), *source, a.GetInt(5, 255));
  return 0;
}

// Copies only source's alpha into this sprite. Source is blitted at 0,0 into a 4-byte-per-pixel
// temporary of this sprite's size, then every fourth byte from offset 3 is taken. For a 2 by 1
// sprite, bytes 3 and 7 are copied. An empty sprite is left untouched.
SQInteger sp_alpha(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  SPRITE_AT(source, 2);
  if (!s->Data()) return 0;
  Image temp;
  temp.Create(4, s->Width(), s->Height());
  blt_image(temp, 0, 0, *source);
  uint8_t* dst = s->Data();
  const uint8_t* src = temp.Data();
  // The store is 4 bytes per pixel only when the sprite is; the temporary
  // always is, so walk the smaller of the two.
  const int32_t bytes = s->Size() < temp.Size() ? s->Size() : temp.Size();
  for (int32_t i = 3; i < bytes; i += 4) dst[i] = src[i];
  return 0;
}

SQInteger sp_clear(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  s->Clear();
  return 0;
}

SQInteger sp_fill(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  Squat a = args(vm);
  // ORing with 0xFF000000 makes the fill colour fully opaque whatever the script passed. For
  // example, 0x123456 fills with 0xFF123456. Opacity defaults to 256.
  fill_image_opacity(*s, uint32_t(a.GetInt(2, 0)) | 0xFF000000u, a.GetInt(3, 256));
  return 0;
}

SQInteger sp_fill_rect(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  Squat a = args(vm);
  // Unlike Fill, the colour is passed as given, alpha byte included.
  fill_rect_opacity(*s, a.GetInt(2, 0), a.GetInt(3, 0), a.GetInt(4, 0), a.GetInt(5, 0), uint32_t(a.GetInt(6, 0)),
                    a.GetInt(7, 256));
  return 0;
}

SQInteger sp_base(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  // A sprite with no pixels gets a 1280 by 720 store first. Stage actions are finished before
  // Compose, as in Screen's BaseFast.
  if (!s->Data()) s->Create(4, kScreenWidth, kScreenHeight);
  Stage& stage = the_stage();
  stage.FinishActions();
  stage.Compose(*s);
  return 0;
}

SQInteger sp_snap(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  s->Assign(snapshot_image());
  return 0;
}

// Downscales source into this sprite.
SQInteger sp_reduction(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  SPRITE_AT(source, 2);
  downscale_image(*s, *source);
  return 0;
}

SQInteger sp_get(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  const std::string key = args(vm).GetString(2, "");
  // "avail" is true only while the sprite holds pixels.
  if (key == "avail") sq_pushbool(vm, s->Data() != nullptr);
  else if (key == "width") sq_pushinteger(vm, s->Width());
  else if (key == "height") sq_pushinteger(vm, s->Height());
  else if (key == "alpha") sq_pushbool(vm, s->alpha);
  else if (key == "x") sq_pushinteger(vm, s->x);
  else if (key == "y") sq_pushinteger(vm, s->y);
  else return -1;
  return 1;
}

SQInteger sp_set(HSQUIRRELVM vm) {
  SPRITE_AT(s, 1);
  Squat a = args(vm);
  const std::string key = a.GetString(2, "");
  // The mask admits an integer or a bool. Alpha is read with GetBool, and x and y with GetInt.
  if (key == "alpha") s->alpha = a.GetBool(3, false);
  else if (key == "x") s->x = a.GetInt(3, 0);
  else if (key == "y") s->y = a.GetInt(3, 0);
  else return -1;
  return 0;
}

// Dispatches on the argument signature. Two integers create a blank store. One instance is tried
// as a file, then as a Sprite. One or two strings load a picture, with "system" as the default
// folder. No argument leaves the sprite empty, and any other signature throws naming it.
SQInteger sp_constructor(HSQUIRRELVM vm) {
  Squat a = args(vm);
  const std::string sig = a.Signature();
  Sprite* s = attach_new_object<Sprite>(vm);
  if (!s) return -1;
  if (sig == "xii") return create(*s, a.GetInt(2, 0), a.GetInt(3, 0));
  if (sig == "xx") {
    // The file test comes first. A value that is neither a file nor a Sprite returns -1 through
    // SPRITE_AT.
    if (SQFILE file = get_file(vm, 2)) return load_file(*s, file);
    SPRITE_AT(source, 2);
    return copy(*s, *source);
  }
  if (sig == "xs") return load(vm, *s, a.GetString(2, ""), "system");
  if (sig == "xss") return load(vm, *s, a.GetString(2, ""), a.GetString(3, "system"));
  if (sig == "x") return 0;
  return a.Throw("not exists match for %s", sig.c_str());
}

// One row per script method: its name, native, type mask and argument count, as
// ClassBinder::Native takes them.
struct Entry {
  const char* name;
  SQFUNCTION fn;
  const char* mask;
  SQInteger count;
};

// Every method and the constructor make the sprite's pixels inside the
// scripts' account: they count against the scripts' memory bound.
template <SQFUNCTION F>
SQInteger charged(HSQUIRRELVM vm) {
  // The scope lasts the whole call, so every allocation inside F, pixels included, is counted
  // against the scripts' memory bound.
  ChargeScope scope(script_memory_account());
  return F(vm);
}

const Entry kMethods[] = {
    {"Create", charged<sp_create>, "xii", kExact},
    {"Destroy", charged<sp_destroy>, "x", kExact},
    {"Screen", charged<sp_screen>, "x", kExact},
    {"Copy", charged<sp_copy>, "xx", kExact},
    {"Load", charged<sp_load>, "xss", -2},
    {"SaveFile", charged<sp_save_file>, "xx", kExact},
    {"LoadFile", charged<sp_load_file>, "xx", kExact},
    {"Draw", charged<sp_draw>, "xxiii", -2},
    {"Blt", charged<sp_blt>, "xxiii", -2},
    {"Layer", charged<sp_layer>, "xxiii", -2},
    {"Alpha", charged<sp_alpha>, "xx", kExact},
    {"Clear", charged<sp_clear>, "x", kExact},
    {"Fill", charged<sp_fill>, "xii", -2},
    {"FillRect", charged<sp_fill_rect>, "xiiiiii", -6},
    {"Base", charged<sp_base>, "x", kExact},
    {"Snap", charged<sp_snap>, "x", kExact},
    {"Reduction", charged<sp_reduction>, "xx", kExact},
    {"_get", charged<sp_get>, "xs", kExact},
    {"_set", charged<sp_set>, "xsi|b", kExact},
};

}  // namespace

Sprite* get_sprite(HSQUIRRELVM vm, SQInteger idx) { return instance_object<Sprite>(vm, idx); }

// Picks the draw form from the argument count, instance included. Up to 5 draws the whole sprite
// with both alpha flags. 6 or 7 passes slots 5 and 6 to draw_part. 8 or more adds slots 7 and 8
// for draw_rect_opacity. For example, Draw(src, 10, 20) counts 4 and draws all of src at 10,20
// with opacity 255.
void draw_by_arguments(Image& dst, bool dst_alpha, const Sprite& source, Squat& a) {
  const SQInteger n = sq_gettop(a.vm);
  const int x = a.GetInt(3, 0), y = a.GetInt(4, 0);
  if (n <= 5) {
    draw_sprite(dst, dst_alpha, x, y, source, source.alpha, a.GetInt(5, 255));
  } else if (n <= 7) {
    draw_part(dst, x, y, a.GetInt(5, 0), a.GetInt(6, 0), source, a.GetInt(7, 255));
  } else {
    draw_rect_opacity(dst, x, y, a.GetInt(5, 0), a.GetInt(6, 0), source, a.GetInt(7, 0), a.GetInt(8, 0),
                      a.GetInt(9, 255));
  }
}

void register_sprite(HSQUIRRELVM vm) {
  ClassBinder binder(vm, "Sprite", type_tag<Sprite>());
  for (const Entry& m : kMethods) binder.Native(m.name, m.fn, m.mask, m.count);
  // The constructor is charged like the methods, since it can create or load pixels.
  binder.Native("constructor", charged<sp_constructor>);
}

// Builds a Sprite by calling the root table's Sprite class with the root table as this. The new
// instance, or null on failure, is left one slot above the entry height.
Sprite* push_new_sprite(HSQUIRRELVM vm) {
  Squat squat(vm, false);
  // The failure reports leave their text on the stack: trim back each time.
  const SQInteger base = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, "Sprite", -1);
  // If the class is missing, null stands in for it, so the call below fails and is reported too.
  if (SQ_FAILED(sq_get(vm, -2))) {
    squat.ReportError("Sprite");
    sq_settop(vm, base);
    sq_pushnull(vm);
  } else {
    sq_remove(vm, -2);
  }
  sq_pushroottable(vm);
  // On failure the stack is cut back to the class slot, and null is pushed as the result. The
  // class is then removed under whatever result is on top.
  if (SQ_FAILED(sq_call(vm, 1, SQTrue, SQTrue))) {
    squat.ReportError("Squat::Call");
    sq_settop(vm, base + 1);
    sq_pushnull(vm);
  }
  sq_remove(vm, -2);
  return get_sprite(vm, -1);
}

// Each entry becomes a new Sprite instance, assigned from the vector element and appended. An
// empty vector gives an empty array. A failed construction returns -1.
int push_sprite_array(HSQUIRRELVM vm, const std::vector<Sprite>& sprites) {
  sq_newarray(vm, 0);
  for (const Sprite& sprite : sprites) {
    Sprite* s = push_new_sprite(vm);
    if (!s) return -1;
    *s = sprite;
    sq_arrayappend(vm, -2);
  }
  return 1;
}
