// The script class "Screen": drawing into the screen image, and stage changes.
#include "scriptapi/class_screen.h"

#include "foundation/memory_account.h"
#include "graphics/blit.h"
#include "scriptapi/class_sprite.h"
#include "shell/interaction.h"
#include "sqbind/squat_class.h"
#include "stage/stage_module.h"
#include "view/image_view.h"

namespace {

// Every instance draws into the shell's one screen image; only Render,
// Commit and the constructor use the instance's own transition.
using ScreenClass = SquatClass<ImageView>;
using Param = ScreenClass::Param;
constexpr SQInteger kExact = SQ_MATCHTYPEMASKSTRING;

int clear(ImageView&, Param&) {
  screen_image().Clear();
  return 0;
}

int render(ImageView& view, Param& p) {
  sq_pushbool(p.vm, view.Step());
  return 1;
}

int commit(ImageView& view, Param&) {
  view.Commit();
  return 0;
}

int draw(ImageView&, Param& p) {
  const Sprite* sprite = get_sprite(p.vm, 2);
  if (!sprite) return -1;
  // The screen has no alpha of its own.
  Image screen = screen_image();
  draw_by_arguments(screen, false, *sprite, p);
  return 0;
}

int fill(ImageView&, Param& p) {
  Image screen = screen_image();
  fill_image_opacity(screen, uint32_t(p.GetInt(2, 0)), p.GetInt(3, 256));
  return 0;
}

int fill_rect(ImageView&, Param& p) {
  Image screen = screen_image();
  fill_rect_opacity(screen, p.GetInt(2, 0), p.GetInt(3, 0), p.GetInt(4, 0), p.GetInt(5, 0),
                    uint32_t(p.GetInt(6, 0)), p.GetInt(7, 256));
  return 0;
}

int base_fast(ImageView&, Param&) {
  Stage& stage = the_stage();
  stage.FinishActions();
  Image screen = screen_image();
  stage.ComposeBase(screen);
  return 0;
}

int snap(ImageView&, Param&) {
  take_snapshot();
  return 0;
}

int update(ImageView&, Param&) {
  present_screen();
  return 0;
}

int construct(ImageView& view, Param&) {
  view.Prepare();
  return 0;
}

// Every Screen method works on the engine's own images (the screen, the
// snapshot, a transition's ends, the story's pictures): none of them is the
// scripts' to hold, so none is charged to the scripts' memory bound.
template <int (*F)(ImageView&, Param&)>
int engines(ImageView& view, Param& p) {
  ChargeScope none(nullptr);
  return F(view, p);
}

}  // namespace

void register_screen(HSQUIRRELVM vm) {
  ScreenClass::Binder b(vm, "Screen");
  b.Method("Clear", engines<clear>, "x", kExact);
  b.Method("Render", engines<render>, "x", kExact);
  b.Method("Commit", engines<commit>, "x", kExact);
  b.Method("Draw", engines<draw>, "xxiii", -2);
  b.Method("Fill", engines<fill>, "xii", -2);
  b.Method("FillRect", engines<fill_rect>, "xiiiiii", -6);
  b.Method("BaseFast", engines<base_fast>, "x", kExact);
  b.Method("Snap", engines<snap>, "x", kExact);
  b.Method("Update", engines<update>, "x", kExact);
  b.Method("constructor", engines<construct>, nullptr, kExact);
}
