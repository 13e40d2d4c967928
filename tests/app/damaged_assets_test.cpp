// The program on game folders holding damaged or hostile files: sounds that
// are no Ogg Vorbis or are cut short, a wipe mask that is missing, a data
// file saved as UTF-8, a CMYK photo, and save slots whose thumbnail claims a
// picture of gigabytes. Each is one line of ERROR.txt naming the file and
// why, and the story goes on to its end. Beside the bombs, the largest real
// pictures are shown whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "foundation/codepage.h"
#include "foundation/memory_stream.h"
#include "graphics/image.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/ogg_fixture.h"
#include "tests/support/png_fixture.h"
#include "tests/support/minimal_game.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace damaged_assets {
namespace {

namespace fs = std::filesystem;

const char* const kBoot = test::kMinimalBoot;

std::string ffmpeg_tone(const std::string& codec, const std::string& file) {
  const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:duration=0.5 -c:a " +
                              codec + " " + file;
  if (std::system(command.c_str()) != 0) return "";
  return test::read_file(file);
}

// A one-bit grey PNG whose rows are all zeros: 64 KB at 23000 x 23000.
std::string png_bomb(int width = 23000, int height = 23000) {
  const std::string row(1 + width / 8 + 1, '\0');
  std::string raw;
  raw.reserve(row.size() * height);
  for (int k = 0; k < height; ++k) raw += row;
  return test::kPngSignature + test::png_ihdr(width, height, 1, 0) + test::png_chunk("IDAT", test::zlib_compress(raw)) +
         test::png_chunk("IEND", "");
}

// A small JPEG whose frame header says 23000 x 23000, padded after its end
// to 130 KB.
std::string jpeg_bomb() { return test::claimed_jpeg(23000, 23000, 130 * 1024); }

struct GameRun {
  int status = -1;
  std::string folder;
  std::vector<std::string> log;  // UTF-8, time stamps cut
};

// Writes the game folder (paths to bytes, written as they are) and plays it.
GameRun play(const std::map<std::string, std::string>& files) {
  char buf[4096];
  const std::string cwd = getcwd(buf, sizeof buf) ? buf : ".";
  const std::string game = cwd + "/game";
  fs::remove_all(game);
  fs::create_directories(game);
  for (const auto& [path, bytes] : files) {
    fs::create_directories(fs::path(game + "/" + path).parent_path());
    test::write_file(game + "/" + path, bytes);
  }
  const std::vector<std::string> env{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + cwd,
                                     "HOME=" + cwd, "XDG_DATA_HOME=" + cwd, "XDG_CONFIG_HOME=" + cwd,
                                     "ASAN_OPTIONS=detect_leaks=0", "TAVI_CLOCK_RATE=10"};
  GameRun run;
  run.folder = game;
  const pid_t pid = test::spawn(TAVI_PROGRAM, {game}, env, "", cwd + "/stderr.txt");
  if (pid <= 0) return run;
  run.status = test::wait_exit(pid, 60000);
  if (run.status == -1) kill(pid, SIGKILL), test::wait_exit(pid, 10000);
  const std::string all = test::read_file(game + "/ERROR.txt");
  size_t start = 0;
  for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
    run.log.push_back(cp932_to_utf8(all.substr(start + 18, end - start - 18)));
  return run;
}

std::map<std::string, std::string> game(const std::string& story, std::map<std::string, std::string> more = {}) {
  more["script/start.txt"] = ".system boot.nut\n.load story\n";
  more["system/boot.nut"] = kBoot;
  more["script/story.txt"] = utf8_to_cp932(story);
  return more;
}

// Each pattern matches its line whole; "%N" stands for a number.
void expect_log(const std::vector<std::string>& log, const std::vector<std::string>& patterns) {
  ASSERT_EQ(log.size(), patterns.size()) << testing::PrintToString(log);
  for (size_t i = 0; i < log.size(); ++i) {
    std::string pattern = std::regex_replace(patterns[i], std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    pattern = std::regex_replace(pattern, std::regex("%N"), "[0-9]+");
    EXPECT_TRUE(std::regex_match(log[i], std::regex(pattern))) << log[i] << "\n  expected " << patterns[i];
  }
}

TEST(DamagedAssets, SoundsAreNamedAndTheStoryPlaysOn) {
  const std::string mp3 = ffmpeg_tone("libmp3lame", "tone.mp3");
  const std::string opus = ffmpeg_tone("libopus", "tone.ogg");
  ASSERT_FALSE(mp3.empty());
  ASSERT_FALSE(opus.empty());
  const std::string vorbis = test::make_ogg({2, 44100, 132300, {}});
  const std::string cut = vorbis.substr(0, test::last_page_start(vorbis) + 100);
  // Every line runs: one that closed the game would leave the rest unsaid.
  const GameRun run = play(game(".se boom\n.bgm theme\n.voice v1\n.voice v2\n.se half\n.bgm theme2\n.quit\n",
                            {{"sound/se/boom.ogg", mp3},
                             {"sound/bgm/theme.ogg", opus},
                             {"voice/v1.ogg", vorbis.substr(0, 1000)},
                             {"voice/v2.ogg", ""},
                             {"sound/se/half.ogg", cut},
                             {"sound/bgm/theme2.ogg", vorbis}}));
  EXPECT_EQ(run.status, 0);
  expect_log(run.log, {"sound/se/boom: not Ogg Vorbis but MP3 data; not played",
                       "sound/bgm/theme: Ogg Opus, not Ogg Vorbis; not played",
                       "voice/v1: cut short at byte 1000; not played", "voice/v2: an empty file; not played",
                       "sound/se/half: cut short at byte " + std::to_string(cut.size()) +
                           "; plays as far as it decodes"});
}

TEST(DamagedAssets, SilentMistakesAreSaid) {
  struct Row {
    const char* what;
    std::map<std::string, std::string> files;
    int status;
    std::vector<std::string> log;
  };
  test::jpeg_spec cmyk;
  cmyk.color_space = JCS_CMYK;
  cmyk.samples = test::gradient(cmyk.width, cmyk.height, 4);
  const std::string photo = test::make_jpeg(cmyk);
  const std::vector<Row> rows = {
      {"a missing wipe mask", game(".wipe nomask 0.2\n.quit\n"), 0, {"画像ロードエラー： image/mask/nomask"}},
      {"ui.txt saved as UTF-8",
       game(".system\nlocal ui = ini(\"ui\");\n.end\n.quit\n", {{"system/ui.txt", "title = はじめから\n"}}),
       0,
       {"ui: saved as UTF-8; data files are CP932"}},
      {"a CMYK photo",
       game(".system\nlocal photo = Sprite();\nphoto.Load(\"photo\");\n.end\n.quit\n", {{"system/photo.jpg", photo}}),
       0,
       {"jpeg error: a CMYK JPEG, a colour model not read (read are greyscale, YCbCr and RGB JPEGs)",
        "load error: photo.jpg[%N]"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const GameRun run = play(row.files);
    EXPECT_EQ(run.status, row.status);
    expect_log(run.log, row.log);
  }
}

// A save slot passed between players: a header, the thumbnail, the state.
// The game reads the thumbnail as the sample game's save menu does and goes
// on without it.
TEST(DamagedAssets, ASlotWhoseThumbnailClaimsGigabytesIsRefused) {
  const char story[] =
      ".system\n"
      "local f = file(\"slot.sav\", \"rb\");\n"
      "f.seek(4);\n"
      "local thumb = Sprite();\n"
      "try { thumb.LoadFile(f); } catch (e) {}\n"
      ".end\n"
      ".quit\n";
  for (const auto& [kind, picture] : {std::pair{"PNG", png_bomb()}, std::pair{"JPEG", jpeg_bomb()}}) {
    SCOPED_TRACE(kind);
    const GameRun run = play(game(story, {{"slot.sav", "HEAD" + picture + std::string(4096, '\x5A')}}));
    EXPECT_EQ(run.status, 0);
    expect_log(run.log, {"picture too large: 23000x23000, 2018 MiB decoded (read are up to 256 MiB decoded)",
                         "load error: slot.sav[%N]"});
  }
}

// A picture found but refused leaves the script as a missing one does: false
// and an empty sprite, within a try or not, and the story goes on; the log
// names the file and the bound.
TEST(DamagedAssets, ARefusedPictureIsLoadedAsAMissingOne) {
  const char story[] =
      ".system\n"
      "local s = Sprite();\n"
      "local plain = s.Load(\"bomb\");\n"
      "local tried = null;\n"
      "try { tried = s.Load(\"claim\"); } catch (e) { tried = \"caught \" + e; }\n"
      "if (plain != false || tried != false || s.avail || s.Load(\"missing\") != false) throw \"not as missing\";\n"
      ".end\n"
      ".quit\n";
  const GameRun run =
      play(game(story, {{"system/bomb.png", png_bomb()}, {"system/claim.jpg", test::claimed_jpeg(20000, 20000, 100000)}}));
  EXPECT_EQ(run.status, 0);
  expect_log(run.log, {"picture too large: 23000x23000, 2018 MiB decoded (read are up to 256 MiB decoded)",
                       "load error: bomb.png[%N]",
                       "picture too large: 20000x20000, 1526 MiB decoded (read are up to 256 MiB decoded)",
                       "load error: claim.jpg[%N]"});
}

// A movie with no picture (sound only) is named with '/', as the system
// names files, though the engine keeps its paths with '\\'.
TEST(DamagedAssets, AMovieWithoutPictureIsNamedWithSlashes) {
  const std::string tone = ffmpeg_tone("libvorbis", "tone.ogv");
  ASSERT_FALSE(tone.empty());
  const GameRun run = play(game("; the opening\n.movie tone.ogv\n.quit\n", {{"tone.ogv", tone}}));
  EXPECT_EQ(run.status, 0);
  expect_log(run.log, {"\"" + run.folder + "/tone.ogv\" の再生に失敗"});
}

// A movie that is a FIFO no one writes: opening it waits for a writer, for
// ever. It is no movie: the story goes on to its end, as for a missing one,
// the file named in the log. So too a folder and a device under the name.
TEST(DamagedAssets, AMovieThatIsAFifoIsNotWaitedFor) {
  char buf[4096];
  const std::string cwd = getcwd(buf, sizeof buf) ? buf : ".";
  const std::string folder = cwd + "/game";
  const std::string movie = folder + "/pipe.mpg";
  const struct {
    const char* what;
    std::function<bool()> make;
  } cases[] = {
      {"a FIFO", [&] { return mkfifo(movie.c_str(), 0644) == 0; }},
      {"a folder", [&] { return fs::create_directory(movie); }},
      {"a link to /dev/zero", [&] { return symlink("/dev/zero", movie.c_str()) == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    for (const auto& [path, bytes] : game("; the opening\n.movie pipe.mpg\n.quit\n")) {
      fs::create_directories(fs::path(folder + "/" + path).parent_path());
      test::write_file(folder + "/" + path, bytes);
    }
    ASSERT_TRUE(c.make());
    const std::vector<std::string> env{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + cwd,
                                       "HOME=" + cwd, "XDG_DATA_HOME=" + cwd, "XDG_CONFIG_HOME=" + cwd,
                                       "ASAN_OPTIONS=detect_leaks=0"};
    const pid_t pid = test::spawn(TAVI_PROGRAM, {folder}, env, "", cwd + "/stderr.txt");
    ASSERT_GT(pid, 0);
    // Held by the FIFO the game never ends; a start under the sanitizers on a
    // busy machine takes well over 10 s.
    int status = test::wait_exit(pid, 120000);
    if (status == -1) {
      // Held by the FIFO: a close must end it all the same.
      kill(pid, SIGTERM);
      status = test::wait_exit(pid, 7000);
      if (status == -1) kill(pid, SIGKILL), test::wait_exit(pid, 10000);
      ADD_FAILURE() << "the story waited for the movie; after SIGTERM: " << status;
    }
    EXPECT_EQ(status, 0);
    const std::string log = test::read_file(folder + "/ERROR.txt");
    EXPECT_NE(log.find("pipe.mpg (not a regular file)"), std::string::npos) << log;
    EXPECT_NE(log.find("movie \"pipe.mpg\" not played"), std::string::npos) << log;
  }
}

// Just past the bound, the size in MiB would read as the bound itself: the
// message gives the bytes the picture needs and the bound's.
TEST(DamagedAssets, APictureJustPastTheBoundSaysItsSize) {
  const char story[] =
      ".system\n"
      "local s = Sprite();\n"
      "if (s.Load(\"wide\") != false) throw \"loaded\";\n"
      ".end\n"
      ".quit\n";
  const GameRun run = play(game(story, {{"system/wide.png", png_bomb(8193, 8192)}}));
  EXPECT_EQ(run.status, 0);
  expect_log(run.log, {"picture too large: 8193x8192, 268468224 bytes decoded (read are up to 256 MiB decoded, "
                       "268435456 bytes)",
                       "load error: wide.png[%N]"});
}

// A picture whose colours say where each pixel came from: red and green the
// row, blue the column (as exact for a PNG as a JPEG's smooth gradients are
// near): a screen that shows another part of it, or nothing, tells.
struct Pattern {
  int width, height;
  uint8_t red(int, int y) const { return uint8_t(y & 0xFF); }
  uint8_t green(int, int y) const { return uint8_t(y >> 8); }
  uint8_t blue(int x, int) const { return uint8_t(x & 0xFF); }
};

std::string pattern_png(const Pattern& p) {
  std::string raw;
  raw.reserve(size_t(p.width * 3 + 1) * size_t(p.height));
  for (int y = 0; y < p.height; ++y) {
    raw += '\0';
    for (int x = 0; x < p.width; ++x) raw += {char(p.red(x, y)), char(p.green(x, y)), char(p.blue(x, y))};
  }
  return test::kPngSignature + test::png_ihdr(uint32_t(p.width), uint32_t(p.height), 8, 2) +
         test::png_chunk("IDAT", test::zlib_compress(raw)) + test::png_chunk("IEND", "");
}

// A JPEG keeps gradients, not single steps: the panorama's rows and columns
// change slowly.
struct Panorama {
  int width = 17000, height = 300;
  uint8_t red(int x, int) const { return uint8_t(x * 255 / (width - 1)); }
  uint8_t green(int, int y) const { return uint8_t(y * 255 / (height - 1)); }
  uint8_t blue(int, int) const { return 96; }
};

std::string panorama_jpeg(const Panorama& p) {
  test::jpeg_spec spec;
  spec.width = p.width;
  spec.height = p.height;
  spec.samples.reserve(size_t(p.width) * size_t(p.height) * 3);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) spec.samples.insert(spec.samples.end(), {p.red(x, y), p.green(x, y), p.blue(x, y)});
  return test::make_jpeg(spec);
}

// The screen a script saved: the picture's pixel at (x + dx, y + dy) at each
// (x, y) of a grid, within `slack` for a JPEG; blank outside the picture.
template <typename Picture>
void expect_shown(const std::string& screen_png, const Picture& p, int dx, int dy, int slack) {
  ASSERT_FALSE(screen_png.empty());
  memory_in in(screen_png.data(), int32_t(screen_png.size()));
  Sprite screen;
  load_sprite(screen, in);
  ASSERT_EQ(screen.Width(), 1280);
  ASSERT_EQ(screen.Height(), 720);
  int wrong = 0;
  for (int y = 0; y < 720; y += 7) {
    for (int x = 0; x < 1280; x += 13) {
      const uint8_t* bgra = screen.Data() + size_t(y) * size_t(screen.Pitch()) + size_t(x) * 4;
      const int px = x + dx, py = y + dy;
      const bool inside = px < p.width && py < p.height;
      const int want[3] = {inside ? p.blue(px, py) : 0, inside ? p.green(px, py) : 0, inside ? p.red(px, py) : 0};
      for (int c = 0; c < 3; ++c)
        if (std::abs(bgra[c] - want[c]) > slack && wrong++ < 5)
          ADD_FAILURE() << "at " << x << "," << y << " channel " << c << ": " << int(bgra[c]) << " not " << want[c];
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The largest pictures a game shows beside the bombs above: a staff roll of
// 1280x17000 (83 MiB decoded) and a panorama of 17000x300, each by the
// story's background slot and by a script's sprite, scrolled to their far
// ends. The composed screens are saved by the script and compared here.
TEST(DamagedAssets, TallAndWidePicturesAreShown) {
  const Pattern roll{1280, 17000};
  const Panorama pano;
  const std::string roll_png = pattern_png(roll);
  const std::string pano_jpg = panorama_jpeg(pano);
  // The file is written out when the script lets it go.
  const char save[] = "s.SaveFile(file(\"%s\", \"wb\"));\n";
  auto saved = [&](const char* file) {
    char line[200];
    std::snprintf(line, sizeof line, save, file);
    return std::string(line);
  };
  const std::string story =
      ".img0 roll +325@\n.system\nlocal s = Sprite(); s.Base();\n" + saved("stage_roll.png") +
      ".end\n.img0 pano <320@\n.system\nlocal s = Sprite(); s.Base();\n" + saved("stage_pano.png") +
      ".end\n.system\n"
      "local r = Sprite(); if (!r.Load(\"roll\")) throw \"roll\";\n"
      "local s = Sprite(1280, 720); s.Draw(r, -10, -16280);\n" + saved("sprite_roll.png") +
      "local p = Sprite(); if (!p.Load(\"pano\")) throw \"pano\";\n"
      "s = Sprite(1280, 720); s.Draw(p, -16000, 0);\n" + saved("sprite_pano.png") + ".end\n.quit\n";
  const GameRun run = play(game(story, {{"image/back/roll.png", roll_png},
                                        {"image/back/pano.jpg", pano_jpg},
                                        {"system/roll.png", roll_png},
                                        {"system/pano.jpg", pano_jpg}}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.log, std::vector<std::string>{});
  const std::string folder = run.folder + "/";
  {
    SCOPED_TRACE("the roll in the background slot");
    expect_shown(test::read_file(folder + "stage_roll.png"), roll, 0, 16250, 0);
  }
  {
    SCOPED_TRACE("the panorama in the background slot");
    expect_shown(test::read_file(folder + "stage_pano.png"), pano, 16000, 0, 10);
  }
  {
    SCOPED_TRACE("the roll by Sprite.Load");
    expect_shown(test::read_file(folder + "sprite_roll.png"), roll, 10, 16280, 0);
  }
  {
    SCOPED_TRACE("the panorama by Sprite.Load");
    expect_shown(test::read_file(folder + "sprite_pano.png"), pano, 16000, 0, 10);
  }
}

// A photo of 6000x4000 as ImageMagick writes a progressive JPEG (libjpeg's
// own script of ten scans), grain over gradients so that every scan carries
// data: the largest real progressive picture, 92 MiB decoded.
const std::string& real_progressive_jpeg() {
  static const std::string file = [] {
    const std::string command =
        "convert -size 6000x4000 gradient:'#204060'-'#f0c080' -attenuate 0.4 +noise Gaussian -interlace JPEG "
        "-quality 92 photo.jpg";
    if (std::system(command.c_str()) != 0) return std::string();
    return test::read_file("photo.jpg");
  }();
  return file;
}

// A progressive JPEG of 4096x4096 whose twelfth scan, the first of one
// coefficient of the grey (all zero: a few runs of empty blocks, some 30
// bytes), is written 20,054 more times: 20,066 scans in under 1 MB, each a
// pass over 262,144 blocks, minutes of work for a file the size bound lets
// through.
std::string endless_scans_jpeg() {
  test::jpeg_spec spec;
  spec.width = spec.height = 4096;
  spec.samples.assign(size_t(4096) * 4096 * 3, 128);
  spec.scans = 12;
  return test::repeat_last_scan(test::make_jpeg(spec), 20054);
}

// Beside the one of endless scans, the largest real progressive photo and a
// file of 256 scans (the most read) are shown.
TEST(DamagedAssets, AJpegOfEndlessScansIsRefusedAndRealOnesShown) {
  const std::string photo = real_progressive_jpeg();
  ASSERT_FALSE(photo.empty());
  test::jpeg_spec many;
  many.width = 1200, many.height = 800;
  many.samples = test::gradient(1200, 800, 3);
  many.scans = 256;
  const char story[] =
      ".system\n"
      "local s = Sprite();\n"
      "if (s.Load(\"scans\") != false) throw \"scans loaded\";\n"
      "if (!s.Load(\"photo\") || s.width != 6000 || s.height != 4000) throw \"photo\";\n"
      "if (!s.Load(\"many\") || s.width != 1200) throw \"many\";\n"
      ".end\n"
      ".quit\n";
  const auto files = game(story, {{"system/scans.jpg", endless_scans_jpeg()},
                                  {"system/photo.jpg", photo},
                                  {"system/many.jpg", test::make_jpeg(many)}});
  const auto start = std::chrono::steady_clock::now();
  const GameRun run = play(files);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.status, 0);
  // Its scans' work is past the bound before their count is.
  expect_log(run.log, {"picture too costly to decode: 4096x4096, a progressive JPEG whose scans go over the picture "
                       "more than 64 times (read are up to 64 times)",
                       "load error: scans.jpg[%N]"});
  // The whole run, the photo's decode (some 3 s) included; the file of
  // endless scans alone took minutes before it was refused.
  EXPECT_LT(seconds, 40.0);
}

// A grey PNG of width x height whose rows are all zeros.
std::string grey_png(int width, int height) {
  const std::string row(1 + size_t(width), '\0');
  std::string raw;
  raw.reserve(row.size() * size_t(height));
  for (int k = 0; k < height; ++k) raw += row;
  return test::kPngSignature + test::png_ihdr(uint32_t(width), uint32_t(height), 8, 0) +
         test::png_chunk("IDAT", test::zlib_compress(raw)) + test::png_chunk("IEND", "");
}

// A sprite's picture and its mask are held together while the mask decodes:
// two of 6000x6000 (137 MiB each) are refused together, each loads alone,
// and a staff roll of 1280x17000 with its mask (166 MiB) loads.
TEST(DamagedAssets, APictureAndItsMaskAreBoundTogether) {
  const std::string grey = grey_png(6000, 6000);
  const std::string roll = grey_png(1280, 17000);
  const char story[] =
      ".system\n"
      "local s = Sprite();\n"
      "if (s.Load(\"pic\") != false) throw \"both loaded\";\n"
      "if (!s.Load(\"pic.png\") || s.width != 6000) throw \"picture alone\";\n"
      "if (!s.Load(\"pic_.png\") || s.width != 6000) throw \"mask alone\";\n"
      "if (!s.Load(\"roll\") || s.height != 17000 || !s.alpha) throw \"roll\";\n"
      ".end\n"
      ".quit\n";
  const GameRun run = play(game(story, {{"system/pic.png", grey},
                                        {"system/pic_.png", grey},
                                        {"system/roll.png", roll},
                                        {"system/roll_.png", roll}}));
  EXPECT_EQ(run.status, 0);
  expect_log(run.log, {"picture too large: 6000x6000, 275 MiB decoded with the picture it masks (read are up to 256 "
                       "MiB decoded)",
                       "load error: pic_.png[%N]"});
}

// A script that loads the photo again and again runs a long decode with no
// step of its own between: a close is seen inside the decode, and the game
// ends within the grace (5 s; 10 s allowed for a busy machine), where the
// loop alone would take minutes.
TEST(DamagedAssets, ACloseDuringALongDecodeIsSeenWithinTheGrace) {
  const std::string photo = real_progressive_jpeg();
  ASSERT_FALSE(photo.empty());
  char buf[4096];
  const std::string cwd = getcwd(buf, sizeof buf) ? buf : ".";
  const std::string folder = cwd + "/game";
  fs::remove_all(folder);
  const char story[] =
      ".system\n"
      "local s = Sprite();\n"
      "local f = file(\"started.txt\", \"wb\"); f = null;\n"
      "for (local i = 0; i < 400; ++i) s.Load(\"photo\");\n"
      ".end\n"
      ".quit\n";
  for (const auto& [path, bytes] : game(story, {{"system/photo.jpg", photo}})) {
    fs::create_directories(fs::path(folder + "/" + path).parent_path());
    test::write_file(folder + "/" + path, bytes);
  }
  const std::vector<std::string> env{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + cwd,
                                     "HOME=" + cwd, "XDG_DATA_HOME=" + cwd, "XDG_CONFIG_HOME=" + cwd,
                                     "ASAN_OPTIONS=detect_leaks=0"};
  const pid_t pid = test::spawn(TAVI_PROGRAM, {folder}, env, "", cwd + "/stderr.txt");
  ASSERT_GT(pid, 0);
  // The script's own mark that the loop starts.
  const std::string mark = folder + "/started.txt";
  for (int i = 0; i < 6000 && !fs::exists(mark); ++i) usleep(10000);
  ASSERT_TRUE(fs::exists(mark));
  const auto closed = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  const int status = test::wait_exit(pid, 60000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
  if (status == -1) kill(pid, SIGKILL), test::wait_exit(pid, 10000);
  EXPECT_NE(status, -1);
  EXPECT_LT(seconds, 10.0);
  const std::string log = test::read_file(folder + "/ERROR.txt");
  EXPECT_NE(log.find("decoding stopped: the game is closing"), std::string::npos) << log;
}

}  // namespace
}  // namespace damaged_assets
