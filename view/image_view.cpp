// ImageView, the screen object: a stage change turned into frames.
#include "view/image_view.h"

#include <cstring>

#include "foundation/error.h"
#include "graphics/blit.h"
#include "graphics/image_resource.h"
#include "graphics/transition_kernels.h"
#include "shell/game_config.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "stage/stage_module.h"
#include "view/transition_images.h"

namespace {

// The "Effect" setting at 0 turns every transition into an instant change.
bool effects_off() { return shell_config("Effect") == 0; }

// Whole-picture copies and kernels run only over pictures of one size;
// anything else would read or write past one of them, so nothing is written.
void copy_picture(Image& dst, const Image& src) {
  if (same_size(dst, src)) std::memcpy(dst.Data(), src.Data(), size_t(dst.Size()));
}

void blend_pictures(int32_t type, Image& dst, int progress) {
  const Image &from = from_image(), &to = to_image(), &mask = mask_image();
  // Fade checks only "from" and "to" against the screen, so it runs before the mask test; the mask
  // wipes also need a mask of that size, and any other type writes nothing.
  if (!same_size(dst, from) || !same_size(dst, to)) return;
  if (type == ImageView::FADE) return blend_fade(dst.Data(), from.Data(), to.Data(), progress, dst.Size());
  if (!same_size(dst, mask)) return;
  if (type == ImageView::MASK) blend_mask(dst.Data(), from.Data(), to.Data(), mask.Data(), progress, dst.Size());
  if (type == ImageView::MASK_SOFT)
    blend_mask_soft(dst.Data(), from.Data(), to.Data(), mask.Data(), progress, dst.Size());
}

}  // namespace

int64_t transition_progress(uint32_t elapsed, int32_t duration) {
  // A zero duration counts as finished at once: 256 is past the 255 at which Blend shows "to".
  if (duration == 0) return 256;
  // For example 250 ms of 500 gives 128, half way.
  return int64_t{elapsed} * 256 / duration;
}

void ImageView::Start(int32_t t, int32_t d) {
  type = t;
  duration = d;
  // Checked after the duration is stored, so the setting wins over any requested time.
  if (effects_off()) duration = 0;
  Prepare();
}

void ImageView::Prepare() {
  Stage& stage = the_stage();
  // Order matters: "from" is composed before the change is applied and "to" after it, so the two
  // pictures are the scenes before and after.
  stage.Compose(from_image());
  if (type != NONE) {
    stage.FinishActions();
  } else if (!stage.Commit() && !effects_off()) {
    type = FADE;
  }
  stage.Compose(to_image());
  // Reset last, so the time spent composing does not count toward progress.
  timer.Reset();
}

int64_t ImageView::Progress() const { return transition_progress(timer.Get(), duration); }

bool ImageView::Step() {
  // Without a blend the live stage is stepped and composed, and the frame loop lasts as long as
  // StepActions reports motion.
  if (type == NONE || duration <= 0) {
    Stage& stage = the_stage();
    const bool moving = stage.StepActions();
    Image screen = screen_image();
    stage.Compose(screen);
    return moving;
  }
  return Blend(Progress());
}

bool ImageView::Blend(int64_t progress) {
  Image screen = screen_image();
  if (progress <= 0) {
    copy_picture(screen, from_image());
    return true;
  }
  // 255 rather than 256 ends one step early: with 500 ms, 499 ms gives 255 and already shows "to",
  // returning false to end the loop.
  if (progress >= 255) {
    copy_picture(screen, to_image());
    return false;
  }
  blend_pictures(type, screen, int(progress));
  return true;
}

void ImageView::Commit() {
  the_stage().FinishActions();
  // With type NONE and duration 0, the next Step takes the live-stage branch.
  type = NONE;
  duration = 0;
}

void ImageView::TransBegin() { from_image().Copy(screen_image()); }
void ImageView::TransEnd() { to_image().Copy(screen_image()); }

void ImageView::TransSet(int32_t t, int32_t d, const char* mask) {
  type = t;
  duration = d;
  if (mask && *mask) LoadMask(mask);
  if (effects_off()) duration = 0;
  timer.Reset();
}

void ImageView::RenderTrans() { Blend(Progress()); }

void ImageView::LoadMask(const std::string& name) {
  Image picture;
  if (load_image_resource(picture, "image/mask", name.c_str())) draw_image(mask_image(), 0, 0, picture);
  else log_message("画像ロードエラー： image/mask/%s", name.c_str());
}

void ViewBase::RunTransition(int32_t type, int32_t duration, const char* mask) {
  ImageView view;
  // The mask is drawn before Start so it is in place for the first blended frame.
  if (mask) view.LoadMask(mask);
  view.Start(type, duration);
  // story_wait(0) pumps messages; when it reports false the loop ends without further frames,
  // while a Step that returns false still has its frame presented before the return.
  while (story_wait(0)) {
    const bool more = view.Step();
    present_screen();
    if (!more) return;
  }
}
