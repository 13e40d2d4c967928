// The transition engine and the commands that run it: progress by time, the
// kernels on the screen against the scalar reference, the frame loop's
// stops, "Effect" 0, the road of ".." after image commands.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "graphics/blit.h"
#include "stage/stage_module.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "tests/view/view_test.h"
#include "view/image_view.h"
#include "view/transition_images.h"
#include "view/view_module.h"

using namespace viewtest;
using stagetest::same_pixels;

namespace {

// Checks the transition engine two ways: ImageView driven directly against a settable clock, and
// the registered view commands run through the fakes' compile and execute path, with a fake window
// recording frames and pumps. Each expected mid-transition frame is built by reference_blend from
// the scalar kernels, so the screen's kernels must match the scalar results pixel for pixel. The
// tests expect from_image to hold the screen before the change and to_image the finished stage.
// TwoScenes leaves "a" shown and "b" queued. Screen returns the image the view draws on.
class Transition : public ViewTest {
protected:
  Image Screen() { return screen_image(); }
};

TEST_F(Transition, ProgressByElapsedTime) {
  // The expected values fit elapsed * 256 / duration rounded down: 498 * 256 / 500 = 254.97 gives
  // 254, and 1 ms gives 0.512, so 0. A zero duration jumps to 256, and the largest elapsed time
  // needs a 64-bit result.
  EXPECT_EQ(transition_progress(0, 500), 0);
  EXPECT_EQ(transition_progress(1, 500), 0);
  EXPECT_EQ(transition_progress(2, 500), 1);
  EXPECT_EQ(transition_progress(498, 500), 254);
  EXPECT_EQ(transition_progress(499, 500), 255);
  EXPECT_EQ(transition_progress(4294967295u, 1), 4294967295ll * 256);
  // A negative duration must give no progress at all.
  EXPECT_LE(transition_progress(4294967295u, -1), 0);
  EXPECT_EQ(transition_progress(7, 0), 256);
}

// Times from the end of Prepare: a copy of "from", the kernel at 1 and 254,
// then a copy of "to" and the end.
TEST_F(Transition, FramesAtTheThresholdsOfEachType) {
  TwoScenes();
  for (int type : {ImageView::FADE, ImageView::MASK, ImageView::MASK_SOFT}) {
    SCOPED_TRACE(type);
    // TwoScenes queued "b" for the first pass. Later passes queue it again after the previous pass
    // put the stage back on "a".
    if (type != ImageView::FADE) {
      Action back;
      back.name = "b";
      Queue(1, back);
    }
    clock.Set(5000);
    ImageView view;
    if (type != ImageView::FADE) view.LoadMask("m");
    view.Start(type, 500);
    const Image from = Copy(from_image()), to = Copy(to_image());
    ASSERT_FALSE(same_pixels(from, to, "scenes"));
    const struct {
      uint32_t ms;
      int a;  // 0: "from", 255: "to"
      bool more;
    } steps[] = {{0, 0, true}, {1, 0, true}, {2, 1, true}, {250, 128, true}, {498, 254, true}, {499, 255, false}};
    for (const auto& s : steps) {
      clock.Set(5000 + s.ms);
      EXPECT_EQ(view.Step(), s.more) << s.ms;
      // Progress 0 and 255 are compared with plain copies of the scenes, and every other step with
      // the scalar kernel's output at that progress.
      const Image expected = s.a == 0 ? from : s.a == 255 ? to : reference_blend(type, s.a);
      EXPECT_TRUE(same_pixels(Screen(), expected, "step-" + std::to_string(s.ms))) << s.ms;
    }
    // A step long after the end keeps returning false and leaves the finished picture.
    clock.Set(9000);
    EXPECT_FALSE(view.Step());
    EXPECT_TRUE(same_pixels(Screen(), to, "again"));
    // Start "b" over for the next type.
    Action a;
    a.name = "a";
    Queue(1, a);
    the_stage().FinishActions();
  }
}

TEST_F(Transition, EqualScenesFadeOneDarker) {
  TwoScenes();
  the_stage().FinishActions();  // "b" shown; nothing queued
  ImageView view;
  // With "b" already finished nothing is queued, and the test expects Start to fall back to FADE
  // between two equal pictures.
  view.Start(ImageView::NONE, 500);  // nothing moves: a crossfade
  EXPECT_EQ(view.type, ImageView::FADE);
  // At 100 ms progress is 100 * 256 / 500 = 51. Blending a pixel with itself is expected to come
  // out one lower in each of its four bytes, alpha included, while an all-zero pixel stays 0.
  clock.Advance(100);
  view.Step();
  const uint32_t p = stagetest::pixel(to_image(), 3, 3);
  const uint32_t q = stagetest::pixel(Screen(), 3, 3);
  for (int shift = 0; shift < 32; shift += 8) EXPECT_EQ((q >> shift) & 255, ((p >> shift) & 255) - 1);
  EXPECT_EQ(stagetest::pixel(Screen(), 1000, 700), 0u);  // 0 stays 0
}

TEST_F(Transition, ScriptBlendsAndCommit) {
  TwoScenes();
  ImageView view;
  view.Start(ImageView::FADE, 500);
  const Image from = Copy(from_image()), to = Copy(to_image());
  // Commit mid-way: the next step shows the finished stage and ends.
  clock.Advance(100);
  view.Commit();
  EXPECT_FALSE(view.Step());
  EXPECT_TRUE(same_pixels(Screen(), Compose(), "commit"));

  // A known colour lets a render that writes nothing be told apart from one that copies a scene.
  Image screen = Screen();
  fill_image(screen, 0xFF123456);
  const Image before = Copy(Screen());
  const struct {
    int type, duration;
    uint32_t ms;
    const Image* expected;
  } cases[] = {
      {ImageView::FADE, 0, 0, &to},
      {ImageView::FADE, -5, 100000, &from},
      {ImageView::NONE, 500, 0, &from},
      {ImageView::NONE, 500, 200, &before},  // nothing written between
      {ImageView::NONE, 500, 600, &to},
  };
  // Each case restores the screen, sets a transition and renders once after ms. A zero duration
  // shows "to" at once, a negative one stays on "from" however long, and NONE shows "from" at its
  // start, writes nothing in between and shows "to" past its end.
  for (const auto& c : cases) {
    std::memcpy(Screen().Data(), before.Data(), size_t(before.Size()));
    view.TransSet(c.type, c.duration, nullptr);
    clock.Advance(c.ms);
    view.RenderTrans();
    EXPECT_TRUE(same_pixels(Screen(), *c.expected, "render")) << c.type << " " << c.duration << " " << c.ms;
  }
  // TransBegin and TransEnd copy the screen.
  fill_image(screen, 0xFF0000FF);
  // TransBegin keeps the blue screen as the starting picture and TransEnd the green one as the
  // target.
  view.TransBegin();
  fill_image(screen, 0xFF00FF00);
  view.TransEnd();
  view.TransSet(ImageView::FADE, 500, "");
  // At 250 ms progress is 128: green rises from 0 to 0x7F, blue falls from 0xFF to 0x7E, and
  // alpha, equal on both sides, drops one to 0xFE.
  clock.Advance(250);
  view.RenderTrans();
  EXPECT_EQ(stagetest::pixel(Screen(), 9, 9), 0xFE007F7Eu);
}

// A transition picture of another size is never copied or blended.
TEST_F(Transition, MismatchedPicturesWriteNothing) {
  ImageView view;
  Image screen = Screen();
  fill_image(screen, 0xFF123456);
  const Image before = Copy(Screen());
  // Each pass makes one picture 719 rows high, one short of the screen, and restores it at the end
  // of the pass.
  for (Image* wrong : {&from_image(), &to_image(), &mask_image()}) {
    wrong->Create(4, 1280, 719);
    for (int type : {ImageView::FADE, ImageView::MASK, ImageView::MASK_SOFT}) {
      for (uint32_t ms : {0u, 250u, 600u}) {
        std::memcpy(Screen().Data(), before.Data(), size_t(before.Size()));
        view.TransSet(type, 500, nullptr);
        clock.Advance(ms);
        view.RenderTrans();
        // Cases where the short picture is never read are skipped. The mask is read only mid-blend
        // by the mask types, "from" is not needed past the end, and "to" is not needed at the
        // start.
        if (wrong == &mask_image() && (ms != 250 || type == ImageView::FADE)) continue;
        if (wrong == &from_image() && ms == 600) continue;
        if (wrong == &to_image() && ms == 0) continue;
        EXPECT_TRUE(same_pixels(Screen(), before, "mismatch")) << type << " " << ms;
      }
    }
    wrong->Release();
    wrong->Create(4, 1280, 720);
  }
}

// The view's unit makes its pictures, cleared, and its exit releases them:
// a second run starts with no mask the first drew, and a screen object made
// outside the unit makes none.
TEST_F(Transition, EachRunOfTheUnitHasFreshPictures) {
  // With the unit down, an ImageView made outside it must create no pictures, so the mask accessor
  // throws.
  view_module_exit();
  ImageView outside;
  EXPECT_THROW(mask_image(), std::logic_error);
  view_module_init();
  EXPECT_EQ(from_image().Width(), 1280);
  EXPECT_EQ(to_image().Height(), 720);
  // Dirtying the mask lets the next run prove its mask starts cleared rather than kept.
  fill_image(mask_image(), 0xFF010203);
  for (const char* name : {".", "fade", "wipe", "page", "wait", "shake", "flash"})
    EXPECT_NE(find_command(name), nullptr) << name;
  view_module_exit();
  EXPECT_THROW(to_image(), std::logic_error);
  view_module_init();
  EXPECT_EQ(stagetest::pixel(mask_image(), 7, 7), 0u);
}

class TransitionCommand : public ViewTest {};

TEST_F(TransitionCommand, FadeRunsToTheEndAndPresentsEachFrame) {
  TwoScenes();
  windows.present_ms = 50;
  // Presenting every 50 ms, a 500 ms fade gives frames at 0, 50 and so on to 500, 11 in all. The
  // second frame is progress 25 (50 * 256 / 500 = 25.6), and the sixth is 128.
  viewtest::run("fade", {});
  ASSERT_EQ(windows.frames.size(), 11u);  // 0, 50, ... 500 ms
  EXPECT_TRUE(same_pixels(windows.frames[0], from_image(), "first"));
  EXPECT_TRUE(same_pixels(windows.frames[1], reference_blend(ImageView::FADE, 25), "second"));
  EXPECT_TRUE(same_pixels(windows.frames[5], reference_blend(ImageView::FADE, 128), "middle"));
  EXPECT_TRUE(same_pixels(windows.frames[10], to_image(), "last"));
  EXPECT_EQ(windows.pumps.size(), 11u);
  // Every frame's pump is expected not to wait and to reset.
  for (const auto& p : windows.pumps) EXPECT_TRUE(p.wait == 0 && p.reset);
}

TEST_F(TransitionCommand, WipeDrawsItsMaskAndBlendsThroughIt) {
  TwoScenes();
  windows.present_ms = 50;
  // The mask "m" holds (x + y) & 255, so at (3, 4) each colour byte reads 7. The word "fade"
  // selects the soft mask blend.
  viewtest::run("wipe", {"m", "fade"});
  EXPECT_EQ(stagetest::pixel(mask_image(), 3, 4), 0xFF070707u);
  ASSERT_EQ(windows.frames.size(), 11u);
  EXPECT_TRUE(same_pixels(windows.frames[5], reference_blend(ImageView::MASK_SOFT, 128), "soft"));
  Action a;
  a.name = "a";
  Queue(1, a);
  windows.frames.clear();
  // An unknown mask name keeps the previous mask, and "1" gives 1000 ms, so 21 frames. The
  // seventh, at 300 ms, is 300 * 256 / 1000 = 76.8, taken down to 76.
  viewtest::run("wipe", {"nothing-by-this-name", "1"});  // keeps the mask
  ASSERT_EQ(windows.frames.size(), 21u);
  EXPECT_TRUE(same_pixels(windows.frames[6], reference_blend(ImageView::MASK, 76), "hard"));
}

TEST_F(TransitionCommand, SkipModeFinishesEverythingAndShowsNothing) {
  TwoScenes();
  Action move;
  move.delay = 1000;
  move.mx = 40;
  Queue(2, move);
  // In skip mode the fade presents nothing and pumps once, yet it finishes every queued action,
  // the 1000 ms move included, and skip stays on.
  switch_skip();
  viewtest::run("fade", {"3"});
  EXPECT_TRUE(windows.frames.empty());
  EXPECT_EQ(windows.pumps.size(), 1u);
  EXPECT_EQ(the_stage().Slot(1).name, "b");
  EXPECT_EQ(the_stage().Slot(2).base_x, 40);
  EXPECT_TRUE(same_pixels(to_image(), Compose(), "to"));
  EXPECT_TRUE(in_skip());
}

TEST_F(TransitionCommand, OkInputCancelsSkipAndStops) {
  TwoScenes();
  // Three quiet frames and then OK: the test expects exactly 3 frames, skip cancelled, and the
  // screen left on the last frame shown rather than moved to the end.
  windows.queued_inputs = {0, 0, 0, ID_OK};
  viewtest::run("fade", {});
  EXPECT_EQ(windows.frames.size(), 3u);
  EXPECT_FALSE(in_skip());
  EXPECT_TRUE(same_pixels(screen_image(), windows.frames.back(), "kept"));
}

TEST_F(TransitionCommand, QuittingStopsAtOnce) {
  TwoScenes();
  // Quitting at the first pump presents nothing, but the stage still ends with "b" on slot 1.
  windows.quit_at = 0;
  viewtest::run("wipe", {"m"});
  EXPECT_TRUE(windows.frames.empty());
  EXPECT_EQ(the_stage().Slot(1).name, "b");
}

TEST_F(TransitionCommand, EffectOffShowsOneFrame) {
  TwoScenes();
  // With "Effect" 0, both a fade and "." present a single frame of the finished stage.
  stagetest::set_config("Effect", 0);
  viewtest::run("fade", {"3"});
  ASSERT_EQ(windows.frames.size(), 1u);
  EXPECT_TRUE(same_pixels(windows.frames[0], Compose(), "finished"));
  Action a;
  a.name = "a";
  Queue(1, a);
  windows.frames.clear();
  viewtest::run(".", {});
  ASSERT_EQ(windows.frames.size(), 1u);
  EXPECT_TRUE(same_pixels(windows.frames[0], Compose(), "update"));
}

// With a timed motion "." plays it, whatever "Effect" says, composing the
// live stage each frame until nothing moves.
TEST_F(TransitionCommand, UpdatePlaysTimedMotions) {
  stagetest::write_picture("image/actor", "c", stagetest::flat(10, 10, 0xFFFF0000));
  // Both "Effect" values must play the motion the same way.
  for (int effect : {0, 1}) {
    stagetest::set_config("Effect", effect);
    windows.frames.clear();
    windows.present_ms = 20;
    Action show;
    show.name = "c";
    Queue(2, show);
    Action move;
    move.delay = 100;
    move.mx = 100;
    move.accel = 1;
    Queue(2, move);
    // A 100 ms move presented every 20 ms gives frames at 0, 20, 40, 60 and 80, plus one at rest:
    // 6 in all. At 40 ms the 10-pixel actor, placed from 640 - 5, is expected 40 of its 100 pixels
    // along.
    viewtest::run(".", {});
    // Frames at 0, 20, ... 80 ms while it moves, the last one at rest.
    ASSERT_EQ(windows.frames.size(), 6u) << effect;
    EXPECT_TRUE(same_pixels(windows.frames.back(), Compose(), "rest"));
    EXPECT_EQ(stagetest::pixel(windows.frames[2], 640 - 5 + 40, 715), 0xFFFF0000u);
    EXPECT_EQ(the_stage().Slot(2).base_x, 100);
    // Clearing slot 2 and finishing resets the stage for the next "Effect" value.
    Action back;
    back.order = Action::CLEAR;
    Queue(2, back);
    the_stage().FinishActions();
  }
}

// The road of one request: an image command and ".." on the stage.
TEST_F(TransitionCommand, RoadOfOneUpdate) {
  stagetest::write_picture("image/back", "bg", pattern(400, 300, 5));
  Frame chara = pattern(100, 200, 6);
  // A half-transparent first column gives the actor a soft edge.
  for (int32_t y = 0; y < 200; ++y) stagetest::set_pixel(chara, 0, y, 0x80FFFFFF);  // a soft edge
  stagetest::write_picture("image/actor", "chara", chara);
  Image screen = screen_image();
  fill_image(screen, 0xFF000000);
  windows.present_ms = 50;
  // Image commands only queue: nothing may be presented until "." runs the default 500 ms fade.
  viewtest::run("img0", {"bg"});
  viewtest::run("img2", {"chara", "center"});
  EXPECT_TRUE(windows.frames.empty());
  viewtest::run(".", {});
  ASSERT_EQ(windows.frames.size(), 11u);
  EXPECT_TRUE(same_pixels(windows.frames[0], from_image(), "first"));
  // The sixth frame's tick must lie 250 ms after the first, where the blend is progress 128.
  EXPECT_EQ(windows.frame_ticks[5] - windows.frame_ticks[0], 250u);
  EXPECT_TRUE(same_pixels(windows.frames[5], reference_blend(ImageView::FADE, 128), "250ms"));
  EXPECT_TRUE(same_pixels(windows.frames[10], to_image(), "last"));
  EXPECT_TRUE(same_pixels(to_image(), Compose(), "stage"));
  EXPECT_NE(stagetest::pixel(to_image(), 640, 719), 0u);
}

}  // namespace
