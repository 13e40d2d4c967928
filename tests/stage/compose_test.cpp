// Slots and composition: anchors and offsets, opaque and blended slots, the
// whole-stage reset of slots 0 and 1, missing images, and a golden frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/error.h"
#include "graphics/blit.h"
#include "stage/stage_module.h"
#include "tests/support/log_lines.h"
#include "tests/stage/stage_fakes.h"

using namespace stagetest;

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

class Composition : public StageTest {
protected:
  ImagePort& port(int n) { return the_stage().Slot(n); }
};

// Where the first and last pixel of a colour lie in the frame.
struct Box {
  int32_t left = -1, top = -1, right = -1, bottom = -1;
  bool operator==(const Box&) const = default;
};

Box box_of(const Image& image, uint32_t colour) {
  Box b;
  for (int32_t y = 0; y < image.Height(); ++y)
    for (int32_t x = 0; x < image.Width(); ++x) {
      if (pixel(image, x, y) != colour) continue;
      if (b.left < 0 || x < b.left) b.left = x;
      if (b.top < 0) b.top = y;
      b.right = std::max(b.right, x);
      b.bottom = y;
    }
  return b;
}

}  // namespace

TEST_F(Composition, ActorsStandOnTheBottomCentreUnlessTheFileGivesAnOffset) {
  const struct {
    const char* label;
    Frame picture;
    int32_t file_x, file_y;  // the picture's own offset
    int32_t x, y;            // displayed position
    Box box;
  } cases[] = {
      {"thin", flat(5, 400, kRed), 0, 0, 0, 0, {638, 320, 642, 719}},
      {"full screen", flat(1280, 720, kRed), 0, 0, 0, 0, {0, 0, 1279, 719}},
      {"file offset", flat(4, 3, kRed), 10, 0, 0, 0, {650, 360, 653, 362}},
      {"moved", flat(5, 400, kRed), 0, 0, -100, -20, {538, 300, 542, 699}},
      {"clipped", flat(6, 10, kRed), 0, 0, 638, 0, {1275, 710, 1279, 719}},
  };
  for (const auto& c : cases) {
    Frame picture = c.picture;
    picture.x = c.file_x, picture.y = c.file_y;
    write_picture("image/actor", "a", picture);
    the_stage().Assign(2, "a");
    port(2).x = c.x, port(2).y = c.y;
    EXPECT_EQ(box_of(Compose(), kRed), c.box) << c.label;
  }
}

TEST_F(Composition, BackgroundAndVisualAreCopiedWithTheirAlpha) {
  write_picture("image/back", "B", flat(8, 8, 0x80102030));
  write_picture("image/actor", "a", flat(2, 2, 0x00FFFFFF));
  the_stage().Assign(1, "B");
  port(1).x = 3, port(1).y = 4;
  the_stage().Assign(2, "a");
  Image frame = Compose();
  EXPECT_EQ(pixel(frame, 3, 4), 0x80102030u);
  EXPECT_EQ(pixel(frame, 10, 11), 0x80102030u);
  EXPECT_EQ(pixel(frame, 2, 4), 0u);
  EXPECT_EQ(pixel(frame, 11, 11), 0u);
  // A fully transparent actor leaves what is under it.
  EXPECT_EQ(pixel(frame, 640, 719), 0u);
  EXPECT_FALSE(port(1).image.alpha);
  EXPECT_TRUE(port(2).image.alpha);
  // A full-screen background one pixel off leaves a cleared column.
  write_picture("image/back", "Bfull", flat(1280, 720, kBlue));
  the_stage().Assign(1, "Bfull");
  for (int32_t x : {0, 1}) {
    port(1).x = x;
    frame = Compose();
    EXPECT_EQ(pixel(frame, 0, 0), x ? 0u : kBlue);
    EXPECT_EQ(pixel(frame, 1279, 719), kBlue);
  }
}

TEST_F(Composition, AssigningSlotZeroOrOneStartsANewScene) {
  for (int slot : {0, 1}) {
    the_stage().CommitOrder();  // nothing waits from the last round
    port(0).name = "v";
    port(1).name = "B";
    for (int n = 2; n < kImagePorts; ++n) {
      the_stage().Assign(n, "a");
      port(n).dir = "/sub";
      port(n).base_x = port(n).x = n;
    }
    the_stage().SetFilter(0x33, 0x10);
    list_next({4});
    hooks.assigned.clear();
    the_stage().Assign(slot, "new");
    EXPECT_TRUE(the_stage().Order().empty());
    EXPECT_EQ(the_stage().PendingOrder(), std::vector<int>{4});
    EXPECT_EQ(the_stage().Filter().add, 0);
    EXPECT_EQ(the_stage().Filter().sub, 0);
    for (int n = 0; n < kImagePorts; ++n) {
      EXPECT_EQ(port(n).name, n == slot ? "new" : "") << slot << " " << n;
      EXPECT_EQ(port(n).dir, "");
      EXPECT_EQ(port(n).x, 0);
      EXPECT_EQ(port(n).base_x, 0);
    }
    EXPECT_EQ(hooks.assigned, std::vector<std::string>{"new"});
    the_stage().Assign(slot, port(slot).name.c_str());  // its own name again: a reload
    EXPECT_EQ(port(slot).name, "new");
  }
}

TEST_F(Composition, AnActorKeepsItsPlaceWhenRenamedAndClearingOneLeavesTheRest) {
  the_stage().Assign(2, "a");
  the_stage().Assign(3, "b");
  the_stage().Assign(4, "c");
  port(3).x = 7;
  the_stage().Assign(2, "d");
  EXPECT_EQ(the_stage().Order(), (std::vector<int>{2, 3, 4}));
  the_stage().SetFilter(5, 6);
  the_stage().Clear(3);
  EXPECT_EQ(the_stage().Order(), (std::vector<int>{2, 4}));
  EXPECT_EQ(port(3).x, 0);
  EXPECT_EQ(port(2).name, "d");
  EXPECT_EQ(the_stage().Filter().add, 5);
  EXPECT_EQ(the_stage().Filter().sub, 6);
}

TEST_F(Composition, AssignStageImageChoosesTheSlotByACapitalB) {
  const struct {
    const char* name;
    int slot;
  } cases[] = {{"Back", 1}, {"back", 0}, {"visual", 0}, {"", 0}, {"\x82\x60", 0}};
  for (const auto& c : cases) {
    the_stage().Assign(4, "actor");
    the_stage().AssignImage(c.name);
    EXPECT_EQ(port(c.slot).name, c.name) << c.name;
    EXPECT_EQ(port(1 - c.slot).name, "") << c.name;
    EXPECT_EQ(port(4).name, "") << c.name;
  }
}

TEST_F(Composition, AMissingImageIsLoggedOnceThenCountedAndTheRestIsDrawn) {
  write_picture("image/back", "B", flat(8, 8, kBlue));
  write_picture("image/actor", "here", flat(10, 10, kGreen));
  the_stage().Assign(1, "B");
  the_stage().Assign(2, "gone");
  the_stage().Assign(3, "here");
  port(2).dir = "/sub";
  for (int i = 0; i < 2; ++i) {
    Image frame = Compose();
    EXPECT_EQ(pixel(frame, 0, 0), kBlue);
    EXPECT_EQ(pixel(frame, 640, 715), kGreen);
  }
  const std::string line = "画像ロードエラー： image/actor/sub/gone";
  flush_error_log();
  EXPECT_EQ(test::logged_messages(), (std::vector<std::string>{line, "repeated 1 times: " + line}));
  EXPECT_EQ(port(2).name, "gone");
  // A missing background too, whose load is tried before the clear.
  std::remove("ERROR.txt");
  port(1).name = "Bnone";
  port(1).image.Release();
  Image frame = Compose();
  EXPECT_EQ(pixel(frame, 0, 0), 0u);
  EXPECT_EQ(pixel(frame, 640, 715), kGreen);
  EXPECT_EQ(test::logged_messages(), (std::vector<std::string>{"画像ロードエラー： image/back/Bnone", line}));
}

TEST_F(Composition, OnlyListedActorsAreDrawnAndTheBaseLeavesThemOut) {
  write_picture("image/back", "B", flat(20, 20, kBlue));
  write_picture("image/actor", "a", flat(10, 10, kRed));
  the_stage().Assign(1, "B");
  port(1).x = 630, port(1).y = 700;
  the_stage().Assign(2, "a");
  Image base;
  base.Create(4, 1280, 720);
  the_stage().ComposeBase(base);
  EXPECT_EQ(pixel(base, 640, 715), kBlue);
  EXPECT_EQ(pixel(Compose(), 640, 715), kRed);
  set_order({3});  // slot 2 named, but left out of the order
  EXPECT_EQ(pixel(Compose(), 640, 715), kBlue);
  // A slot listed twice is drawn twice: a half-transparent actor darkens twice.
  write_picture("image/actor", "half", flat(10, 10, 0x80000000));
  the_stage().Assign(2, "half");
  const uint32_t once = pixel(Compose(), 640, 715);
  set_order({2, 2});
  EXPECT_NE(pixel(Compose(), 640, 715), once);
}

TEST_F(Composition, SubFoldersAndMaskCompanionsAreFound) {
  write_picture("image/actor/night", "a", flat(4, 4, kGreen));
  Frame mask = flat(4, 4, 0xFF000000);
  for (int x = 0; x < 4; ++x) set_pixel(mask, x, 0, 0xFF000000 | uint32_t(x * 85));
  write_picture("image/actor", "m", flat(4, 4, kRed));
  write_picture("image/actor", "m_", mask);
  port(2).dir = "/night";
  the_stage().Assign(2, "a");
  the_stage().Assign(3, "m");
  Image none;  // a target without pixels: nothing drawn, the images still load
  the_stage().Compose(none);
  EXPECT_EQ(pixel(port(2).image, 0, 0), kGreen);
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(pixel(port(3).image, int32_t(x), 0) >> 24, x * 85);
}

// Background, a plain actor, an actor with soft alpha edges over it (its
// alpha from a mask companion), and a visual on top; the expected frame is
// drawn with the kernels at the positions worked out by hand.
TEST_F(Composition, GoldenFrameOfAFullStage) {
  Frame back = flat(1280, 720, 0);
  for (int32_t y = 0; y < 720; ++y)
    for (int32_t x = 0; x < 1280; ++x)
      set_pixel(back, x, y, 0xFF000000u | uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8 | uint32_t((x + y) & 255));
  const Frame plain = flat(200, 300, 0xFF3060A0);
  Frame soft = flat(120, 200, 0xFF40C020), soft_mask = flat(120, 200, 0xFF000000);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 120; ++x) {
      const uint32_t a = uint32_t(std::min(255, std::min(x, 119 - x) * 255 / 40));
      set_pixel(soft_mask, x, y, 0xFF000000 | a);
      set_pixel(soft, x, y, a << 24 | 0x40C020);
    }
  Frame visual = flat(100, 50, 0x7F0000FF);
  write_picture("image/back", "Bsky", back);
  write_picture("image/actor", "plain", plain);
  write_picture("image/actor", "soft", flat(120, 200, 0xFF40C020));
  write_picture("image/actor", "soft_", soft_mask);
  write_picture("image/visual", "v", visual);

  the_stage().Assign(1, "Bsky");
  the_stage().Assign(5, "plain");
  port(5).x = -60, port(5).y = 10;
  the_stage().Assign(3, "soft");
  port(3).x = 20;
  port(0).name = "v";  // no story command names both, but composition draws both
  port(0).x = 1200, port(0).y = -10;

  Image expected;
  expected.Create(4, 1280, 720);
  Sprite s = back;
  blit_sprite(expected, 0, 0, s);
  s = plain, s.alpha = true;
  blit_sprite(expected, 640 - 60 - 100, 360 + 10 + 60, s);
  s = soft, s.alpha = true;
  blit_sprite(expected, 640 + 20 - 60, 360 + 160, s);
  s = visual;
  blit_sprite(expected, 1200, -10, s);
  const Image frame = Compose();
  EXPECT_TRUE(same_pixels(frame, expected, "full-stage"));
  // Probes that do not lean on the kernels.
  EXPECT_EQ(pixel(frame, 1210, 0), 0x7F0000FFu);
  EXPECT_EQ(pixel(frame, 5, 6), 0xFF05060Bu);
  EXPECT_EQ(pixel(frame, 480, 430), 0xFF3060A0u);
  EXPECT_EQ(pixel(frame, 600 + 60, 520), 0xFF40C020u);  // both of its pair opaque
  EXPECT_EQ(pixel(frame, 600, 520), 0xFF3060A0u);  // alpha 0 at the soft edge
}

// A picture that fails to decode raises out of the composition; the target
// then holds what drawing slot by slot had drawn before it: the cleared
// frame with the background and the actors below the broken one.
TEST_F(Composition, ABrokenPictureLeavesTheLayersBelowItDrawn) {
  write_picture("image/back", "B", flat(1280, 360, kBlue));
  write_picture("image/actor", "a", flat(10, 10, kGreen));
  std::filesystem::create_directories("loose/image/actor");
  std::ofstream("loose/image/actor/bad.png", std::ios::binary) << "\x89PNG\r\n\x1a\n broken";
  write_picture("image/visual", "v", flat(4, 4, kRed));
  the_stage().Assign(1, "B");
  the_stage().Assign(2, "a");
  the_stage().Assign(3, "bad");
  port(0).name = "v";
  Image frame;
  frame.Create(4, 1280, 720);
  fill_image(frame, 0xDEADBEEF);
  EXPECT_THROW(the_stage().Compose(frame), std::runtime_error);
  EXPECT_EQ(pixel(frame, 0, 0), kBlue);
  EXPECT_EQ(pixel(frame, 640, 715), kGreen);
  EXPECT_EQ(pixel(frame, 0, 719), 0u);
}

// What an opaque actor hides is left out of the frame; a reload under the
// same name that is transparent there shows the background again.
TEST_F(Composition, AReloadedActorHidesOnlyWhatItsNewPictureCovers) {
  write_picture("image/back", "B", flat(1280, 720, kBlue));
  write_picture("image/actor", "a", flat(100, 100, kGreen));
  the_stage().Assign(1, "B");
  the_stage().Assign(2, "a");
  EXPECT_EQ(pixel(Compose(), 640, 700), kGreen);
  write_picture("image/actor", "a", flat(100, 100, 0x00FFFFFF));
  the_stage().Assign(2, "a");
  EXPECT_EQ(pixel(Compose(), 640, 700), kBlue);
}
