// The assembled sample game: every asset its scripts name is in place and
// reads through the engine's own loaders (pictures by folder and name, the
// title's spot layers, Ogg Vorbis with loop points, the opening movie).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/sound_ogg.h"
#include "audio/sound_resource.h"
#include "graphics/image.h"
#include "graphics/image_resource.h"
#include "pack/pack_storage.h"
#include "platform/ffmpeg/ffmpeg_movie.h"
#include "platform/sound.h"
#include "platform/sound_mixer.h"
#include "platform/testing/test_sound_output.h"
#include "view/spot_map.h"

namespace {

// The assembled game's folder, from a preprocessor definition made outside this file.
const std::string kGame = TAVI_DEMO_GAME;

struct Average {
  double r = 0, g = 0, b = 0, a = 0;
};

// Straight channel means over a rectangle of a depth-4 picture.
Average average(const Image& image, int x0, int y0, int w, int h) {
  Average m;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      // Bytes run blue, green, red, alpha, in rows of Width() pixels with no padding between them.
      const uint8_t* p = image.Data() + (size_t(y) * image.Width() + x) * 4;
      m.b += p[0], m.g += p[1], m.r += p[2], m.a += p[3];
    }
  const double n = double(w) * h;
  return {m.r / n, m.g / n, m.b / n, m.a / n};
}

// Euclidean distance over red, green and blue only; pure red against black gives 255.
double distance(const Average& p, const Average& q) { return std::hypot(p.r - q.r, p.g - q.g, p.b - q.b); }

const uint8_t* pixel(const Image& image, int x, int y) {
  return image.Data() + (size_t(y) * image.Width() + x) * 4;
}

class DemoAssets : public testing::Test {
protected:
  // Opens the resource store over the game folder so the loaders find files by folder and name;
  // TearDown closes it, so each test starts afresh.
  void SetUp() override {
    resource_store_module_init();
    resource_store().AddDirectory(kGame.c_str());
  }
  void TearDown() override { resource_store_module_exit(); }

  // EXPECT rather than ASSERT: a missing picture is reported with its path and the test goes on
  // with an empty sprite, which the size ASSERTs that follow then stop.
  static Sprite picture(const char* folder, const char* name) {
    Sprite s;
    EXPECT_TRUE(load_sprite_resource(s, folder, name)) << folder << "/" << name;
    return s;
  }
};

TEST_F(DemoAssets, EveryFileOfTheLayoutIsThere) {
  const char* const files[] = {
      "image/back/bg_title.png",     "image/back/bg_room.png",       "image/back/bg_street.png",
      "image/back/bg_night.png",     "image/actor/mika_normal.png",  "image/actor/mika_smile.png",
      "image/actor/ren_normal.png",  "image/actor/ren_angry.png",    "image/visual/cg_sky.png",
      "image/visual/msgwin.png",     "image/visual/title_menu.psd",  "image/visual/menu_panel.png",
      "system/title_menu.psd",       "image/mask/wipe_lr.png",       "image/mask/wipe_circle.png",
      "sound/bgm/bgm_title.ogg",     "sound/bgm/bgm_day.ogg",        "sound/env/env_rain.ogg",
      "sound/se/se_click.ogg",       "sound/se/se_door.ogg",         "sound/se/se_select.ogg",
      "voice/v_mika001.ogg",         "voice/v_mika002.ogg",          "voice/v_ren001.ogg",
      "voice/v_ren002.ogg",          "opening.mpg",                  "script/start.txt",
  };
  for (const char* file : files) {
    // Zero-initialised, so a failed stat also reads as size 0 and both expectations name the file.
    struct stat st {};
    EXPECT_EQ(stat((kGame + "/" + file).c_str(), &st), 0) << file;
    EXPECT_GT(st.st_size, 0) << file;
  }
  // The program is a copy, not a link, so the folder can be moved as a whole.
  struct stat st {};
  // lstat reports a symbolic link as itself, so S_ISREG fails for a link; access then checks the
  // execute permission.
  ASSERT_EQ(lstat((kGame + "/tavi").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(access((kGame + "/tavi").c_str(), X_OK), 0);
}

TEST_F(DemoAssets, BackgroundsAreOpaqueFullScreenAndToldApartByColour) {
  const char* const names[] = {"bg_title", "bg_room", "bg_street", "bg_night"};
  std::vector<Average> upper, whole;
  for (const char* name : names) {
    Sprite s = picture("image/back", name);
    ASSERT_EQ(s.Width(), 1280) << name;
    ASSERT_EQ(s.Height(), 720) << name;
    // A mean alpha of exactly 255 holds only when every pixel is opaque.
    EXPECT_EQ(average(s, 0, 0, 1280, 720).a, 255.0) << name;
    upper.push_back(average(s, 0, 0, 1280, 360));
    whole.push_back(average(s, 0, 0, 1280, 720));
  }
  // Screenshots tell the scenes apart by region averages: every pair differs
  // clearly in the upper half and over the whole picture.
  for (size_t i = 0; i < upper.size(); ++i)
    for (size_t j = i + 1; j < upper.size(); ++j) {
      // Four names give six pairs; each pair must differ by more than 40 in both averages.
      EXPECT_GT(distance(upper[i], upper[j]), 40) << names[i] << " / " << names[j];
      EXPECT_GT(distance(whole[i], whole[j]), 40) << names[i] << " / " << names[j];
    }
}

TEST_F(DemoAssets, ActorsAreFiguresOnTransparencyInTwoColourings) {
  struct Case {
    const char* name;
    bool reddish;  // Mika in reds, Ren in blues and greens
  };
  const Case cases[] = {{"mika_normal", true}, {"mika_smile", true}, {"ren_normal", false}, {"ren_angry", false}};
  for (const Case& c : cases) {
    Sprite s = picture("image/actor", c.name);
    ASSERT_EQ(s.Depth(), 4) << c.name;
    EXPECT_TRUE(s.alpha) << c.name;
    EXPECT_GT(s.Width(), 300) << c.name;
    EXPECT_GT(s.Height(), 500) << c.name;
    const int w = s.Width(), h = s.Height();
    // The top corners and the middles of the left and right edges must be fully transparent.
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h / 2}, {w - 1, h / 2}})
      EXPECT_EQ(pixel(s, x, y)[3], 0) << c.name << " at " << x << "," << y;
    // Head and body are opaque.
    EXPECT_EQ(pixel(s, w / 2, h / 3)[3], 255) << c.name;
    EXPECT_EQ(pixel(s, w / 2, h * 9 / 10)[3], 255) << c.name;
    // A strip 80 px wide, centred, starting at three quarters of the height and an eighth of it
    // tall.
    const Average body = average(s, w / 2 - 40, h * 3 / 4, 80, h / 8);
    // Comparing with the flag makes Ren fail the red test just as Mika must pass it.
    EXPECT_EQ(body.r > body.b + 40, c.reddish) << c.name;
  }
  // The two looks of one actor differ (in the face).
  EXPECT_NE(distance(average(picture("image/actor", "mika_normal"), 130, 150, 100, 110),
                     average(picture("image/actor", "mika_smile"), 130, 150, 100, 110)),
            0);
}

TEST_F(DemoAssets, WindowFramesAreSemiTransparentPanelsWithALighterBorder) {
  struct Case {
    const char* name;
    int width, height;
  };
  for (const Case& c : {Case{"msgwin", 1200, 220}, Case{"menu_panel", 800, 500}}) {
    Sprite s = picture("image/visual", c.name);
    ASSERT_EQ(s.Width(), c.width) << c.name;
    ASSERT_EQ(s.Height(), c.height) << c.name;
    const uint8_t* inside = pixel(s, c.width / 2, c.height / 2);
    const uint8_t* border = pixel(s, c.width / 2, 1);
    // Alpha strictly between 100 and 250 marks the fill as semi-transparent.
    EXPECT_GT(inside[3], 100) << c.name;
    EXPECT_LT(inside[3], 250) << c.name;
    // Row 1 lies in the 3 px outer frame; summed over the three colour bytes, the border must be
    // brighter than the middle by more than 200.
    EXPECT_GT(border[0] + border[1] + border[2], inside[0] + inside[1] + inside[2] + 200) << c.name;
  }
  Sprite sky = picture("image/visual", "cg_sky");
  EXPECT_EQ(sky.Width(), 1280);
  EXPECT_EQ(sky.Height(), 720);
}

TEST_F(DemoAssets, WipeMasksAreGreyRamps) {
  Sprite lr = picture("image/mask", "wipe_lr");
  ASSERT_EQ(lr.Width(), 1280);
  int last = -1;
  // Twenty samples along the middle row, 64 columns apart; last starts at -1 so a first value of 0
  // passes.
  for (int x = 0; x < 1280; x += 64) {
    const uint8_t* p = pixel(lr, x, 360);
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x;
    EXPECT_GT(p[0], last) << x;
    last = p[0];
  }
  // The ramp's ends: black at column 0 and white at column 1279, whatever the row.
  EXPECT_EQ(pixel(lr, 0, 0)[0], 0);
  EXPECT_EQ(pixel(lr, 1279, 719)[0], 255);

  Sprite circle = picture("image/mask", "wipe_circle");
  ASSERT_EQ(circle.Width(), 1280);
  // Near black at the centre, near white in the corner, and brighter with distance: row 40 lies
  // 320 px from the centre, row 200 only 160.
  EXPECT_LT(pixel(circle, 640, 360)[0], 5);
  EXPECT_GT(pixel(circle, 0, 0)[0], 250);
  EXPECT_LT(pixel(circle, 640, 200)[0], pixel(circle, 640, 40)[0]);
}

TEST_F(DemoAssets, TitleButtonsLoadAsSpotsWhereTheTitlePutsThem) {
  Frames frames;
  // Loads the layered picture as frames, from which the spot map builds its spots.
  ASSERT_TRUE(load_frames_resource(frames, "system", "title_menu"));
  EXPECT_EQ(frames.width, 1280);
  EXPECT_EQ(frames.height, 720);
  SpotMap map;
  map.Load(frames);
  const char* const names[] = {"start", "load", "config", "quit"};
  ASSERT_EQ(map.spots.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const Spot& spot = map.FindByName(names[i]);
    EXPECT_EQ(spot.normal.Width(), 320) << names[i];
    EXPECT_EQ(spot.normal.x, 480) << names[i];
    EXPECT_EQ(spot.normal.y, 380 + 80 * i) << names[i];
    // A hover look of its own, at the same place.
    ASSERT_EQ(spot.hover.Width(), 320) << names[i];
    EXPECT_EQ(spot.hover.y, spot.normal.y) << names[i];
    // The hover look has pixel data of its own, and its colours must also differ by more than 40
    // on average.
    EXPECT_NE(spot.hover.Data(), spot.normal.Data()) << names[i];
    EXPECT_GT(distance(average(spot.hover, 0, 0, 320, 64), average(spot.normal, 0, 0, 320, 64)), 40) << names[i];
    // Each name is bound to id i + 1, the value Check returns on a hit; 0 means no spot.
    map.Bind(names[i], i + 1);
  }
  // Hit tests as the title makes them: each button's middle hits it, the
  // gaps between buttons and the area above hit nothing.
  for (int i = 0; i < 4; ++i) {
    // Button i spans y 380 + 80i to 444 + 80i, so 412 + 80i is its middle and 452 + 80i lies 8 px
    // below its bottom edge.
    EXPECT_EQ(map.Check(640, 412 + 80 * i), i + 1) << names[i];
    EXPECT_EQ(map.Check(640, 452 + 80 * i), 0) << "below " << names[i];
  }
  // Above the first button.
  EXPECT_EQ(map.Check(640, 200), 0);
  // Ten px left of the buttons' edge at 480, on the first button's middle row.
  EXPECT_EQ(map.Check(470, 412), 0);
}

// One expected sound: folder and name, length bounds in seconds, and whether it must carry loop
// points.
struct SoundCase {
  const char* folder;
  const char* name;
  double min_seconds, max_seconds;
  bool loops;
};

TEST_F(DemoAssets, SoundsDecodeAsStereoWithTheirLoopPoints) {
  const SoundCase cases[] = {
      {"sound/bgm", "bgm_title", 8, 15, true},  {"sound/bgm", "bgm_day", 8, 15, true},
      {"sound/env", "env_rain", 3, 15, true},   {"sound/se", "se_click", 0.02, 1, false},
      {"sound/se", "se_door", 0.2, 2, false},   {"sound/se", "se_select", 0.1, 1, false},
      {"voice", "v_mika001", 1, 2, false},      {"voice", "v_mika002", 1, 2, false},
      {"voice", "v_ren001", 1, 2, false},       {"voice", "v_ren002", 1, 2, false},
  };
  for (const SoundCase& c : cases) {
    Sound sound;
    ASSERT_TRUE(load_sound_resource(sound, c.folder, c.name)) << c.name;
    sound.Prepare();
    EXPECT_EQ(sound.Channels(), 2) << c.name;
    EXPECT_EQ(sound.Rate(), 44100) << c.name;
    // Two channels of 16-bit samples take 4 bytes per frame, so this is the length in frames per
    // channel.
    const int32_t samples = sound.Size() / 4;
    EXPECT_GE(samples, c.min_seconds * 44100) << c.name;
    EXPECT_LE(samples, c.max_seconds * 44100) << c.name;
    auto* ogg = dynamic_cast<SoundOGG*>(sound.loader.get());
    ASSERT_NE(ogg, nullptr) << c.name;
    if (c.loops) {
      EXPECT_GE(ogg->loop_start, 0) << c.name;
      // The loop end must be the last frame, and the loop start more than one second (44100
      // frames) before it.
      EXPECT_EQ(ogg->loop_end, samples) << c.name;
      EXPECT_LT(ogg->loop_start, ogg->loop_end - 44100) << c.name;
    }
    // Not silent: the loudest sample of the whole sound.
    std::vector<int16_t> pcm(sound.Size() / 2);
    // Reads the whole sound, Size() bytes, into a buffer of int16 values sized to hold it.
    sound.Read(pcm.data(), sound.Size(), false);
    int peak = 0;
    for (int16_t v : pcm) peak = std::max(peak, std::abs(int(v)));
    // A peak above 8000 of the 32767 full scale rules out near-silence.
    EXPECT_GT(peak, 8000) << c.name;
  }
}

TEST_F(DemoAssets, MusicLoopsBackToItsLoopStart) {
  Sound sound;
  ASSERT_TRUE(load_sound_resource(sound, "sound/bgm", "bgm_day"));
  sound.Prepare();
  auto* ogg = dynamic_cast<SoundOGG*>(sound.loader.get());
  ASSERT_NE(ogg, nullptr);
  // A loop start above 0 keeps the check below from passing by replaying the sound from its
  // beginning.
  ASSERT_GT(ogg->loop_start, 0);
  // Reading a looping sound for longer than it lasts goes on past its end
  // with the music from the loop start.
  std::vector<int16_t> once(sound.Size() / 2), more(2 * 44100);
  // First pass: the whole sound once, so the next read begins past its end.
  ASSERT_TRUE(sound.Read(once.data(), sound.Size(), true));
  // 88200 int16 values are 44100 stereo frames, one second of continuation.
  ASSERT_TRUE(sound.Read(more.data(), int32_t(more.size() * 2), true));
  // In interleaved stereo, frame loop_start begins at int16 index 2 * loop_start; once[from + i]
  // stays in range while the loop start lies more than a second before the end.
  const size_t from = size_t(ogg->loop_start) * 2;
  int peak = 0, largest_difference = 0;
  for (size_t i = 0; i < more.size(); ++i) {
    peak = std::max(peak, std::abs(int(more[i])));
    largest_difference = std::max(largest_difference, std::abs(int(more[i]) - int(once[from + i])));
  }
  EXPECT_GT(peak, 8000);
  // Every sample of the continuation must lie within 64 of the first pass at the same offset after
  // the loop start.
  EXPECT_LT(largest_difference, 64);
}

TEST_F(DemoAssets, OpeningMoviePlaysPicturesAndSound) {
  // Setup runs module, test output, then device; the end of the test undoes them in reverse.
  sound_device_module_init();
  TestSoundOutput output;
  set_sound_output(&output);
  XSound device;
  device.Init(0);
  {
    // Decoded at 640 x 360, the size checked on the frame below.
    std::unique_ptr<Movie> movie = open_ffmpeg_movie(kGame + "/opening.mpg", 640, 360);
    ASSERT_TRUE(movie);
    EXPECT_TRUE(movie->HasVideo());
    // The sound is the movie's clock: play it until a picture falls due.
    const Image* frame = nullptr;
    int peak = 0;
    std::vector<int16_t> out(2 * 1024);
    // At most 3000 rounds of a 2 ms sleep and a 1024-frame render; the loop ends early once a
    // frame is due and the sound has peaked at 1000 or more, or when the movie stops playing.
    for (int i = 0; i < 3000 && (!frame || peak < 1000) && movie->IsPlaying(); ++i) {
      usleep(2000);
      sound_mixer().Render(out.data(), 1024);
      for (int16_t s : out) peak = std::max(peak, std::abs(int(s)));
      // Keeps the latest due frame; a null return leaves the earlier one in place.
      if (const Image* due = movie->DueFrame()) frame = due;
    }
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Width(), 640);
    EXPECT_EQ(frame->Height(), 360);
    EXPECT_GT(peak, 1000);
    // The inner block destroys the movie before the device is shut down.
    movie->Stop();
  }
  device.Term();
  set_sound_output(nullptr);
  sound_device_module_exit();
}

}  // namespace
