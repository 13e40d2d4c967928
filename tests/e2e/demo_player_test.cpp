// The sample game as a player meets it: each scenario starts the story where
// it needs to (TAVI_DEMO_SCENE, the game's own hook) and goes on with real
// input through xdotool: keys, buttons, the wheel, menus.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/codepage.h"
#include "foundation/timer.h"
#include "platform/freetype/freetype_font.h"
#include "tests/e2e/demo_game.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "text/glyph_builder.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kStep = 120000;  // one step of the game, generously

// Items of the message window's menu, 1-based, as the game lists them.
enum MenuItem { kSave = 1, kLoad, kQuickSave, kQuickLoad, kBacklog, kAuto, kHide, kSettings, kToTitle, kQuit, kBack };
// Items of the settings menu.
enum SettingsItem { kMusic = 1, kFullScreen, kEffects, kSystemSounds, kTextSpeed, kAutoSpeed, kSettingsBack };

class DemoPlayer : public DemoGame {
protected:
  // Replaces the sample's ".var L0 route" line of start.txt: where a copy
  // takes its own declarations.
  void ReplaceRouteLine(const std::string& with) {
    const std::string start = game + "/script/start.txt";
    std::string text = test::read_file(start);
    const size_t route = text.find(".var L0 route\n");
    ASSERT_NE(route, std::string::npos);
    text.replace(route, 14, with);
    test::write_file(start, text);
  }
  // Starts the story at a scene and waits for its window.
  pid_t Play(const std::string& scene, std::vector<std::string> extra = {}) {
    extra.push_back("TAVI_DEMO_SCENE=" + scene);
    const pid_t pid = Start(extra);
    window = WindowOf(pid);
    EXPECT_FALSE(window.empty()) << "no window";
    return pid;
  }
  void Key(const std::string& key) { Xdotool("key --window " + window + " " + key); }
  void Button(int button) { Xdotool("click --window " + window + " " + std::to_string(button)); }
  void MoveTo(int x, int y) {
    Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
  }
  // The centre of item n of the menu shown last, from the game's trace.
  std::pair<int, int> Item(int n) {
    int x = -1, y = -1;
    const std::string line = LastTraceLine("item " + std::to_string(n) + " ");
    std::sscanf(line.c_str(), "item %*d %d %d", &x, &y);
    return {x, y};
  }
  // Waits for the next opening of menu key and clicks its item n.
  void Choose(const std::string& key, int n) {
    // Input during the menu's fade-in is not for the menu: wait until it is up.
    ASSERT_TRUE(WaitCount("menu ready " + key, ++opened[key], kStep)) << key;
    const auto [x, y] = Item(n);
    ASSERT_GT(x, 0) << key << " item " << n;
    Xdotool("mousemove --window " + window + " " + std::to_string(int(x * scale)) + " " +
            std::to_string(int(y * scale) + top) + " click 1");
    ASSERT_TRUE(WaitCount("menu " + key + " -> ", opened[key], kStep)) << key;
  }
  // The message window's menu opened with a right-click, then item n.
  void SystemMenu(int n) {
    Button(3);
    Choose("menu", n);
  }
  // The index of the n-th trace line that starts with prefix, or -1.
  int NthIndex(const std::string& prefix, int n) const {
    const std::vector<std::string> lines = Trace();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0 && --n == 0) return static_cast<int>(i);
    return -1;
  }
  // The settled screen after the n-th trace line that starts with prefix,
  // once `until` holds for it (the trace may come before the frame).
  Image ScreenAt(const std::string& prefix, int n = 1, const std::function<bool(const Image&)>& until = {}) {
    EXPECT_TRUE(WaitCount(prefix, n, kStep)) << prefix;
    return SettledScreen(until);
  }
  // The screen once the page has been shown whole and waits for the player
  // with its mark.
  Image ShownPage(const std::string& page, int n = 1);

  void TearDown() override {
    if (HasFailure())
      for (const std::string& line : Trace()) std::printf("trace: %s\n", line.c_str());
    DemoGame::TearDown();
  }

  std::string window;
  std::map<std::string, int> opened;
  // From the game's 1280x720 to the window's pixels (a letter-boxed screen).
  double scale = 1;
  int top = 0;
};

// The page's text fills two lines from y 540 (white, or grey once read);
// below them the window is empty unless an earlier page's text was left.
void expect_one_page(const Image& screen, const Image& background, const char* what) {
  ASSERT_EQ(screen.Width(), 1280) << what;
  EXPECT_LT(mean_difference(screen, background, 0, 0, 1280, 90), 6.0) << what << ": not the page's own picture";
  EXPECT_GT(max_channel(screen, 90, 540, 1080, 60, 2), 130) << what << ": no text";
  EXPECT_LT(max_channel(screen, 90, 616, 1080, 60, 2), 125) << what << ": text below the page's own";
}

// A menu item at its centre from the trace: the lit look is a light yellow
// fill, seen between the label and the item's lower edge.
bool item_lit(const Image& screen, std::pair<int, int> centre) {
  return mean_channel(screen, centre.first - 100, centre.second + 17, 200, 5, 2) > 180;
}

// Where an item's box ends on the right: the 2-pixel line under the unlit
// look, followed from the centre; half is half the box's height.
int box_right(const Image& screen, int cx, int cy, int half = 25) {
  const int row = cy + half - 2;
  auto border = [&](int x) {
    const uint8_t* p = screen.Data() + static_cast<size_t>(row) * screen.Pitch() + x * 4;
    return std::abs(p[0] - 0x7E) < 8 && std::abs(p[1] - 0x58) < 8 && std::abs(p[2] - 0x46) < 8;
  };
  int x = cx;
  while (x + 1 < screen.Width() && border(x + 1)) ++x;
  return x;
}

// The width of a text laid out in a face at a size by the engine itself,
// with the fonts the game finds.
int text_width(const char* face, int size, const std::string& text) {
  set_font_engine(&freetype_font_engine());
  GlyphBuilder g;
  g.SetFace(face);
  g.SetSize(size);
  g.Add(text.c_str());
  return g.GetPosX();
}

// From the first to the last column of white text in a rectangle.
int ink_width(const Image& screen, int x, int y, int w, int h) {
  int first = -1, last = -1;
  for (int col = x; col < x + w; ++col)
    if (max_channel(screen, col, y, 1, h, 0) > 200) {
      if (first < 0) first = col;
      last = col;
    }
  return first < 0 ? 0 : last - first + 1;
}

// The mark in the window's corner that says the page goes on.
bool more_mark(const Image& screen) {
  return mean_channel(screen, 1201, 672, 7, 3, 2) > 180 && mean_channel(screen, 1201, 672, 7, 3, 0) < 170;
}

Image DemoPlayer::ShownPage(const std::string& page, int n) { return ScreenAt("shown " + page, n, more_mark); }

TEST_F(DemoPlayer, SpaceAndTheWheelAdvanceARightClickOpensTheMenuMidTextAndTheMixNeverClips) {
  clock_rate = 1;  // the text reveals slowly enough to be cut short; the sound file
  const pid_t pid = Play("story");
  ASSERT_TRUE(WaitTrace("shown story:0", kStep));
  // Slow text, so that the next page is still revealing when the player
  // right-clicks; the setting is kept.
  SystemMenu(kSettings);
  for (int i = 0; i < 3; ++i) Choose("config", kTextSpeed);
  // With the pointer away, every label ends inside its box (both languages
  // share one label).
  ASSERT_TRUE(WaitCount("menu ready config", 4, kStep));
  MoveTo(5, 5);
  const Image settings = SettledScreen([&](const Image& screen) {
    for (int n = kMusic; n <= kSettingsBack; ++n)
      if (item_lit(screen, Item(n))) return false;
    return true;
  });
  for (int n : {kSystemSounds, kTextSpeed, kAutoSpeed}) {
    const auto [cx, cy] = Item(n);
    const int right = box_right(settings, cx, cy);
    EXPECT_GT(right, cx + 100) << "item " << n;
    EXPECT_LT(max_channel(settings, right - 12, cy - 20, 12, 38, 2), 150) << "item " << n << " is cut off";
  }
  Choose("config", kSettingsBack);
  ASSERT_TRUE(WaitTrace("config saved", kStep));
  EXPECT_NE(TraceLine("config saved").find("TextSpeed=0"), std::string::npos) << TraceLine("config saved");

  Key("space");
  ASSERT_TRUE(WaitTrace("page story:1", kStep)) << "Space did not advance the text";
  Button(3);
  ASSERT_TRUE(WaitCount("menu ready menu", 2, kStep)) << "a right-click while the text revealed";
  Key("Escape");
  ASSERT_TRUE(WaitTrace("shown story:1", kStep));
  EXPECT_LT(NthIndex("menu open menu", 2), TraceIndex("shown story:1")) << "the menu waited for the text";

  Button(5);  // the wheel towards the player
  ASSERT_TRUE(WaitTrace("page story:2", kStep)) << "the wheel did not advance the text";
  ASSERT_TRUE(WaitTrace("shown story:2", kStep));
  kill(pid, SIGTERM);
  ASSERT_EQ(WaitExit(pid, kStep), 0);

  // Music, two voices and the door have played: nothing reached full scale.
  const std::vector<int16_t> samples = read_samples(audio);
  ASSERT_GT(samples.size(), 44100u * 2);
  int peak = 0;
  size_t full = 0;
  for (int16_t s : samples) {
    peak = std::max(peak, std::abs(int(s)));
    full += s == 32767 || s == -32768;
  }
  EXPECT_EQ(full, 0u) << "peak " << peak;
  EXPECT_GT(peak, 2000) << "no sound at all";
}

// The offset in frames at which `length` stereo frames of `pattern` from
// `from` recur in `samples` between the frames `begin` and `end` (the best
// match) and the mean difference there per sample.
std::pair<size_t, double> find_recurrence(const std::vector<int16_t>& samples, size_t from, size_t length,
                                          size_t begin, size_t end) {
  std::pair<size_t, double> best{0, 1e9};
  end = std::min(end, samples.size() / 2 - length);
  for (size_t at = begin; at < end; ++at) {
    // Most offsets are clearly wrong after a few samples: stop adding there.
    const double limit = std::min(best.second, 200.0) * 2 * length;
    double sum = 0;
    for (size_t i = 0; i < 2 * length && sum <= limit; ++i) sum += std::abs(samples[2 * at + i] - samples[2 * from + i]);
    if (sum <= limit && sum / (2 * length) < best.second) best = {at, sum / (2 * length)};
  }
  return best;
}

TEST_F(DemoPlayer, AChoiceWaitsThroughTheMenuAndLoadingOrTheTitleStartAFreshPageWithTheTitlesOwnMusic) {
  // The stereo frames the sound device has written.
  auto frames = [&] { return fs::exists(audio) ? static_cast<size_t>(fs::file_size(audio) / 4) : size_t{0}; };
  const Image room = load_picture(Asset("image/back/bg_room.png"));
  const Image street = load_picture(Asset("image/back/bg_street.png"));
  const pid_t pid = Start({kNoMovie});
  window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(WaitTrace("shot title", kStep));
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(LastTraceLine("spot start ").c_str(), "spot start %d %d", &x, &y), 2);
  auto start_the_story = [&] {
    Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  };
  // The title's music alone, heard below: three seconds of it written.
  const size_t titled = frames();
  for (Timer t; frames() < titled + 3 * 44100 && t.Get() < kStep;) usleep(50000);
  start_the_story();
  ASSERT_TRUE(WaitTrace("shown story:0", kStep));
  SystemMenu(kSave);
  Choose("save", 1);
  ASSERT_TRUE(WaitTrace("saved 1 true", kStep));
  ASSERT_TRUE(WaitTrace("notice gone saved", kStep));
  for (int page = 1; page <= 3; ++page) {
    Key("Return");
    if (page < 3) {
      ASSERT_TRUE(WaitTrace("shown story:" + std::to_string(page), kStep));
    }
  }

  // A right-click or Escape at the choice opens the game menu and answers
  // nothing: back from the menu, the same question.
  ASSERT_TRUE(WaitTrace("menu ready choose", kStep));
  Button(3);
  Choose("menu", kBack);
  ASSERT_TRUE(WaitCount("menu ready choose", 2, kStep)) << "the choice did not come back after a right-click";
  Key("Escape");
  Choose("menu", kBack);
  ASSERT_TRUE(WaitCount("menu ready choose", 3, kStep)) << "the choice did not come back after Escape";
  EXPECT_EQ(Count("choice "), 0) << "a cancel answered the choice";

  // The pointer rests on the second item, then moves to the first and clicks
  // there in one go.
  const auto [x1, y1] = Item(1);
  const auto [x2, y2] = Item(2);
  MoveTo(x2, y2);
  const Image resting = SettledScreen([&](const Image& screen) { return item_lit(screen, Item(2)); });
  // Its Latin half is in the Latin face of the message window, not in the
  // menu's Japanese face.
  const int label = ink_width(resting, x1 - 320, y1 - 16, 640, 32);
  const std::string japanese = "公園へ行く", latin = " / Walk to the park";
  const int one_face = text_width("IPAPGothic", -24, japanese + latin);
  const int two_faces = text_width("IPAPGothic", -24, japanese) + text_width("DejaVu Sans", -24, latin);
  EXPECT_LT(std::abs(label - two_faces), std::abs(label - one_face))
      << "label " << label << " px, in the menu's face " << one_face << ", with the Latin face " << two_faces;
  Xdotool("mousemove --window " + window + " " + std::to_string(x1) + " " + std::to_string(y1) + " click 1");
  ASSERT_TRUE(WaitTrace("choice ", kStep));
  EXPECT_EQ(TraceLine("choice "), "choice 1") << "the click chose the item the pointer had left";

  // In the park, in the rain, back to the title: it plays its own music
  // from the start, as it did the first time, and nothing else.
  const Image park = ShownPage("story:3");
  EXPECT_LT(mean_difference(park, street, 0, 0, 1280, 90), 6.0);
  Key("Return");
  ASSERT_TRUE(WaitTrace("shown story:4", kStep));
  usleep(1000000);
  SystemMenu(kToTitle);
  Choose("confirm_title", 1);
  ASSERT_TRUE(WaitCount("shot title", 2, kStep));
  const size_t back = frames();
  for (Timer t; frames() < back + 3 * 44100 && t.Get() < kStep;) usleep(50000);
  {
    const std::vector<int16_t> samples = read_samples(audio);
    size_t first = 0;  // the first title's music starts the sound file
    while (first < samples.size() / 2 && samples[2 * first] == 0 && samples[2 * first + 1] == 0) ++first;
    // Half a second in: past the click that chose the menu item.
    const size_t from = first + 22050, length = 44100;
    ASSERT_LT(2 * (from + length), samples.size());
    const auto [at, difference] = find_recurrence(samples, from, length, back > 88200 ? back - 88200 : 0, back + 88200);
    std::printf("the title's music again: %.2f per sample from the first\n", difference);
    EXPECT_LT(difference, 2.0) << "the title does not sound as it did first (at frame " << at << ")";
  }

  // Loading from the title; the slot is named by its scene.
  std::remove(Shot("title").c_str());
  ASSERT_EQ(std::sscanf(LastTraceLine("spot load ").c_str(), "spot load %d %d", &x, &y), 2);
  Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  Choose("load", 1);
  const std::string slot = LastTraceLine("slot 1 ");
  EXPECT_NE(slot.find("Welcome home"), std::string::npos) << slot;
  EXPECT_EQ(slot.find("story"), std::string::npos) << slot;
  ASSERT_TRUE(WaitTrace("loaded 1 true", kStep));
  expect_one_page(ShownPage("story:0", 2), room, "the loaded page");

  // Back to the title from the menu, and START again.
  SystemMenu(kToTitle);
  Choose("confirm_title", 1);
  ASSERT_TRUE(WaitCount("shot title", 3, kStep));
  ASSERT_EQ(std::sscanf(LastTraceLine("spot start ").c_str(), "spot start %d %d", &x, &y), 2);
  start_the_story();  // the title takes input from its screenshot on
  expect_one_page(ShownPage("story:0", 3), room, "the first page after the title");

  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

TEST_F(DemoPlayer, AutoModeComesFromTheMenuShowsItsMarkAndAClickEndsIt) {
  clock_rate = 1;  // a page in auto mode lasts long enough for the click to land on it
  const pid_t pid = Play("story");
  const Image before = ShownPage("story:0");
  SystemMenu(kAuto);
  constexpr int kMark[] = {1116, 494, 76, 28};  // where the window shows "AUTO"
  auto mark_shows = [&](const Image& screen) {
    return mean_difference(before, screen, kMark[0], kMark[1], kMark[2], kMark[3]) > 6.0;
  };
  const Image marked = ScreenAt("auto on", 1, mark_shows);
  EXPECT_GT(mean_difference(before, marked, kMark[0], kMark[1], kMark[2], kMark[3]), 6.0) << "no auto mark";
  // The mark alone changed the page, as long as auto mode has not turned it
  // (on a busy machine a screenshot can outlast an auto-mode page).
  if (Count("page ") == 1) {
    EXPECT_LT(mean_difference(before, marked, 0, 0, 1280, 470), 3.0);
  }

  // The pages go on by themselves; a click ends auto mode and its mark.
  ASSERT_TRUE(WaitTrace("shown story:1", kStep)) << "auto mode did not advance";
  Button(1);
  ASSERT_TRUE(WaitTrace("auto off", kStep));
  const int shown = Count("shown ");
  const Image after = ScreenAt("shown ", shown + 1, [&](const Image& screen) { return !mark_shows(screen); });
  EXPECT_LT(mean_difference(before, after, kMark[0], kMark[1], kMark[2], kMark[3]), 3.0) << "the mark stayed";
  usleep(4000000 / clock_rate);  // longer than any auto-mode wait on the game's clock
  EXPECT_EQ(Count("shown "), shown + 1) << "the page advanced without the player";

  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

TEST_F(DemoPlayer, TheCreditsEndByThemselvesOrAtAKeyTheModesEndWithTheStoryAndTheTitleComesWhole) {
  // Auto mode on from the last scenes through the credits: it ends with the
  // story, and the next new game waits for the player.
  pid_t pid = Play("home");
  ASSERT_TRUE(WaitTrace("shown story:5", kStep));
  SystemMenu(kAuto);
  ASSERT_TRUE(WaitTrace("shot credits", kStep)) << "auto mode did not play to the end";
  ASSERT_TRUE(WaitTrace("credits end", kStep)) << "the credits waited for the mouse";
  EXPECT_EQ(TraceLine("credits end"), "credits end time");
  ASSERT_TRUE(WaitTrace("shot title", kStep));
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(LastTraceLine("spot start ").c_str(), "spot start %d %d", &x, &y), 2);
  Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  ASSERT_TRUE(WaitTrace("shown story:0", kStep));
  usleep(12000000 / clock_rate);  // longer than any auto-mode wait on the game's clock
  EXPECT_EQ(Count("page story:1"), 0) << "the new game played by itself";
  kill(pid, SIGTERM);
  ASSERT_EQ(WaitExit(pid, kStep), 0);

  // Space ends the credits; from then on, whenever the title's background
  // shows whole, so do its buttons.
  std::remove(trace.c_str());
  clock_rate = 1;  // time enough for the key while the credits show; the way to the title at its pace
  pid = Play("finale");
  ASSERT_TRUE(WaitTrace("shot credits", kStep));
  Key("space");
  ASSERT_TRUE(WaitTrace("credits end", kStep));
  EXPECT_EQ(TraceLine("credits end"), "credits end input");
  // The screens that show the background whole, until the title's own
  // screenshot; whether to go on is read before each screen is taken, so
  // the last comes after it.
  const Image background = load_picture(Asset("image/back/bg_title.png"));
  std::vector<Image> screens;
  size_t taken = 0;
  Timer watching;
  for (bool titled = false; !titled && screens.size() < 100 && watching.Get() < kStep;) {
    titled = WaitTrace("shot title", 0);
    Image screen = ScreenImage();
    ++taken;
    if (mean_difference(screen, background, 0, 0, 1280, 300) < 4.0) screens.push_back(std::move(screen));
  }
  std::printf("%zu screens of %zu show the title's background\n", screens.size(), taken);
  const Image title = load_picture(Shot("title"));
  ASSERT_EQ(title.Width(), 1280);
  for (size_t i = 0; i < screens.size(); ++i)
    EXPECT_LT(mean_difference(screens[i], title, 400, 380, 480, 300), 6.0)
        << "screen " << i << " of " << screens.size() << ": the title's background without its buttons";
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

TEST_F(DemoPlayer, TheBacklogTheHiddenWindowAndQuickSaveReturnToThePageAsItWas) {
  const pid_t pid = Play("story");
  // Nothing to load yet, from the quick save or an empty slot: the player is
  // told so.
  const Image first = ShownPage("story:0");
  SystemMenu(kQuickLoad);
  ASSERT_TRUE(WaitTrace("notice noquick", kStep));
  ASSERT_TRUE(WaitTrace("notice gone noquick", kStep));
  SystemMenu(kLoad);
  Choose("load", 3);
  ASSERT_TRUE(WaitTrace("notice noslot", kStep));
  EXPECT_LT(mean_difference(first, ScreenAt("notice gone noslot"), 0, 0, 1280, 720), 2.0) << "the page is not as it was";

  Key("Return");
  ASSERT_TRUE(WaitTrace("shown story:1", kStep));
  SystemMenu(kQuickSave);
  ASSERT_TRUE(WaitTrace("notice gone saved", kStep));
  Key("Return");
  const Image page = ShownPage("story:2");

  // The wheel away from the player opens the backlog and scrolls back; past
  // the newest page it closes on the page as it was.
  Button(4);
  // Each trace line comes before the frame it stands for.
  auto unlike_page = [&](const Image& screen) { return mean_difference(page, screen, 0, 0, 1280, 720) > 20.0; };
  auto like_page = [&](const Image& screen) { return mean_difference(page, screen, 0, 0, 1280, 720) < 2.0; };
  EXPECT_GT(mean_difference(page, ScreenAt("backlog open 3", 1, unlike_page), 0, 0, 1280, 720), 20.0)
      << "no backlog over the page";
  Button(4);
  ASSERT_TRUE(WaitTrace("backlog page 1", kStep));
  Button(5);
  ASSERT_TRUE(WaitTrace("backlog page 2", kStep));
  Button(5);
  EXPECT_LT(mean_difference(page, ScreenAt("backlog close", 1, like_page), 0, 0, 1280, 720), 2.0)
      << "the page after the backlog";

  // Tab hides the window over the picture; a click brings it back and does
  // not advance the text.
  Key("Tab");
  EXPECT_GT(mean_difference(page, ScreenAt("hide on"), 60, 600, 1160, 80), 20.0) << "the window still shows";
  Button(1);
  EXPECT_LT(mean_difference(page, ScreenAt("hide off", 1, like_page), 0, 0, 1280, 720), 2.0) << "the page after hiding";
  EXPECT_TRUE(TraceLine("menu open choose").empty()) << "the click advanced the text";

  // Quick load goes back to the page saved, with the backlog as it was
  // there: the page before it, and the page again.
  SystemMenu(kQuickLoad);
  ASSERT_TRUE(WaitTrace("loaded quick true", kStep));
  ASSERT_TRUE(WaitCount("shown story:1", 2, kStep));
  Button(4);
  ASSERT_TRUE(WaitCount("backlog open ", 2, kStep));
  EXPECT_EQ(LastTraceLine("backlog open "), "backlog open 2") << "the backlog holds pages loaded over";

  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

// The page 【ミカ】「じゃあ、少し歩こうか。[voice v_mika002]それとも……」 runs as
// several story commands around its tag. Saved while it waits, to a slot and
// to the quick save, and loaded after a restart, it comes back whole (name,
// both halves, the English line) and its voice plays again (the game's trace
// of a voice it started, and whether the voice then plays), while its tag
// ran only when the page was played.
TEST_F(DemoPlayer, APageWithAnInlineTagSavedAndLoadedComesBackWhole) {
  auto to_the_tagged_page = [&](int times) {
    for (int page = 0; page < 2; ++page) {
      ASSERT_TRUE(WaitCount("shown story:" + std::to_string(page), times, kStep));
      Key("Return");
    }
  };
  pid_t pid = Play("story");
  to_the_tagged_page(1);
  ASSERT_TRUE(WaitTrace("shown story:2", kStep));
  SystemMenu(kSave);
  Choose("save", 1);
  ASSERT_TRUE(WaitTrace("saved 1 true", kStep));
  ASSERT_TRUE(WaitTrace("notice gone saved", kStep));
  SystemMenu(kQuickSave);
  ASSERT_TRUE(WaitTrace("saved quick true", kStep));
  kill(pid, SIGTERM);
  ASSERT_EQ(WaitExit(pid, kStep), 0);

  // The next run reaches the page by playing, read now (grey): the name and
  // the text as each load must show them (a cut page differs by about 1.7).
  std::remove(trace.c_str());
  opened.clear();
  pid = Play("story");
  to_the_tagged_page(1);
  const Image whole = ShownPage("story:2");
  ASSERT_EQ(Count("voice v_mika002 playing"), 1);
  SystemMenu(kLoad);
  Choose("load", 1);
  ASSERT_TRUE(WaitTrace("loaded 1 true", kStep));
  EXPECT_LT(mean_difference(whole, ShownPage("story:2", 2), 80, 488, 1100, 120), 0.5) << "the page loaded from a slot";
  EXPECT_EQ(Count("voice v_mika002 playing"), 2) << "no voice after loading the slot";
  SystemMenu(kQuickLoad);
  ASSERT_TRUE(WaitTrace("loaded quick true", kStep));
  EXPECT_LT(mean_difference(whole, ShownPage("story:2", 3), 80, 488, 1100, 120), 0.5) << "the page quick loaded";
  EXPECT_EQ(Count("voice v_mika002 playing"), 3) << "no voice after the quick load";
  EXPECT_EQ(Count("macro voice v_mika002"), 1) << "the loads ran the page's tag again";

  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

// The mean error of an actor picture placed at (dx, dy) on a screen, each of
// its opaque pixels tinted by add and sub (B, G, R); the best placement.
struct Fit {
  double error = 1e9;
  int x = 0, y = 0;
};

Fit best_fit(const Image& screen, const Image& actor, const int add[3], const int sub[3]) {
  std::vector<std::pair<int, int>> points;
  for (int y = 0; y < actor.Height(); y += 7)
    for (int x = 0; x < actor.Width(); x += 5)
      if (actor.Data()[y * actor.Pitch() + x * 4 + 3] == 255) points.emplace_back(x, y);
  auto error_at = [&](int dx, int dy) {
    double sum = 0;
    size_t n = 0;
    for (const auto& [x, y] : points) {
      const int sx = dx + x, sy = dy + y;
      if (sx < 0 || sy < 0 || sx >= screen.Width() || sy >= screen.Height()) continue;
      const uint8_t* a = actor.Data() + y * actor.Pitch() + x * 4;
      const uint8_t* s = screen.Data() + sy * screen.Pitch() + sx * 4;
      for (int c = 0; c < 3; ++c) sum += std::abs(s[c] - std::clamp(a[c] + add[c] - sub[c], 0, 255));
      n += 3;
      if (n > 60 && sum / n > 40) return 1e9;  // clearly not here
    }
    return n > points.size() ? sum / n : 1e9;  // a third of the actor at least on screen
  };
  // A coarse search over every placement, then the pixel around the best.
  Fit coarse;
  for (int dy = -actor.Height() / 2; dy <= screen.Height() - actor.Height() / 2; dy += 4)
    for (int dx = -actor.Width() / 2; dx <= screen.Width() - actor.Width() / 2; dx += 4)
      if (const double e = error_at(dx, dy); e < coarse.error) coarse = {e, dx, dy};
  Fit best = coarse;
  for (int dy = coarse.y - 3; dy <= coarse.y + 3; ++dy)
    for (int dx = coarse.x - 3; dx <= coarse.x + 3; ++dx)
      if (const double e = error_at(dx, dy); e < best.error) best = {e, dx, dy};
  return best;
}

TEST_F(DemoPlayer, TheNightAndFlashbackTintsShowOnTheActors) {
  const Image mika = load_picture(Asset("image/actor/mika_normal.png"));
  ASSERT_GT(mika.Width(), 0);
  const int none[3] = {0, 0, 0};
  const int night[3] = {0x33, 0, 0};                   // blue up
  const int warm[3] = {0x08, 0x10, 0x20}, cool[3] = {0x10, 0, 0};  // the flashback's pair

  const pid_t pid = Play("home");
  ASSERT_TRUE(WaitTrace("shot home", kStep));
  const Image home = load_picture(Shot("home"));
  const Fit tinted = best_fit(home, mika, night, none);
  EXPECT_LT(tinted.error, 3.0) << "Mika is not tinted for the night";
  const Fit plain = best_fit(home, mika, none, none);
  EXPECT_GT(plain.error, tinted.error + 8) << "untinted fits as well";

  ASSERT_TRUE(WaitTrace("shown story:5", kStep));
  Key("Return");
  ASSERT_TRUE(WaitTrace("shot flashback", kStep));
  const Image flashback = load_picture(Shot("flashback"));
  const Fit warmed = best_fit(flashback, mika, warm, cool);
  EXPECT_LT(warmed.error, 3.0) << "Mika is not tinted for the flashback";
  EXPECT_GT(best_fit(flashback, mika, none, none).error, warmed.error + 8);

  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

// inotify events (mask, name) that the save folder saw.
std::vector<std::pair<uint32_t, std::string>> drain(int fd) {
  std::vector<std::pair<uint32_t, std::string>> events;
  alignas(inotify_event) char buffer[8192];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    for (char* p = buffer; p < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      events.emplace_back(e->mask, e->len ? e->name : "");
      p += sizeof(inotify_event) + e->len;
    }
  return events;
}

TEST_F(DemoPlayer, ASlotIsReplacedWholeAnExportIsWrittenAndADamagedSlotLeavesThePlayerWhereTheyWere) {
  // The file dialog: a stand-in for the desktop's helper that answers with a
  // path, as the player would pick one.
  const std::string chosen = cwd + "/exported.sav";
  fs::create_directories(cwd + "/bin");
  test::write_file(cwd + "/bin/zenity", "#!/bin/sh\necho \"$@\" >" + cwd + "/dialog.txt\necho " + chosen + "\n");
  chmod((cwd + "/bin/zenity").c_str(), 0755);
  // What saves killed half-way left goes as the game starts; nothing else.
  const std::string save = game + "/save/";
  fs::create_directories(save);
  const std::pair<const char*, bool> files[] = {
      {"slot2.sav.new", false}, {"quick.sav.new", false}, {"tavi-demo.sav", true}, {"slot3.sav.new.txt", true}};
  for (const auto& [name, kept] : files) test::write_file(save + name, "cut short");
  const pid_t pid = Play("story", {"PATH=" + cwd + "/bin:" + std::getenv("PATH")});
  ASSERT_TRUE(WaitTrace("shown story:0", kStep));
  for (const auto& [name, kept] : files) EXPECT_EQ(fs::exists(save + name), kept) << name;
  SystemMenu(kSave);
  Choose("save", 1);
  ASSERT_TRUE(WaitTrace("notice saved", kStep));
  const std::string slot = game + "/save/slot1.sav";
  ASSERT_TRUE(fs::exists(slot));

  // Saving over the slot asks first, then renames a new file over it: the
  // slot's own file is never written in place.
  const int fd = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_GE(inotify_add_watch(fd, (game + "/save").c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE), 0);
  ASSERT_TRUE(WaitTrace("notice gone saved", kStep));
  SystemMenu(kSave);
  Choose("save", 1);
  Choose("confirm_overwrite", 1);
  ASSERT_TRUE(WaitCount("saved 1 true", 2, kStep));
  bool renamed = false;
  for (const auto& [mask, name] : drain(fd)) {
    if (name != "slot1.sav") continue;
    EXPECT_FALSE(mask & (IN_MODIFY | IN_CLOSE_WRITE)) << "slot1.sav written in place, mask " << mask;
    renamed |= (mask & IN_MOVED_TO) != 0;
  }
  close(fd);
  EXPECT_TRUE(renamed) << "the new save was not renamed over the slot";
  EXPECT_FALSE(fs::exists(slot + ".new"));

  // Export: the save is written where the dialog said.
  ASSERT_TRUE(WaitCount("notice gone saved", 2, kStep));
  SystemMenu(kSave);
  Choose("save", 4);
  ASSERT_TRUE(WaitTrace("exported", kStep));
  EXPECT_EQ(TraceLine("exported"), "exported true");
  EXPECT_NE(test::read_file(cwd + "/dialog.txt").find("--save"), std::string::npos);
  ASSERT_TRUE(fs::exists(chosen)) << "the export wrote nothing";
  EXPECT_NE(test::read_file(chosen).find("IEND"), std::string::npos) << "no thumbnail in the export";
  EXPECT_GT(fs::file_size(chosen), fs::file_size(slot) / 2);

  // The slot cut inside its state: loading it says so, and the story goes
  // on from the page the player was on.
  ASSERT_TRUE(WaitCount("notice gone saved", 3, kStep));
  std::string bytes = test::read_file(slot);
  const size_t end = bytes.find("IEND");
  ASSERT_NE(end, std::string::npos);
  bytes.resize(end + 8 + 24);
  test::write_file(slot, bytes);
  Key("Return");
  const Image before = ShownPage("story:1");
  SystemMenu(kLoad);
  Choose("load", 1);
  ASSERT_TRUE(WaitTrace("loaded 1", kStep));
  EXPECT_EQ(TraceLine("loaded 1"), "loaded 1 false");
  // The notice's text ends inside its box: the yellow line under the box
  // gives its ends.
  ASSERT_TRUE(WaitTrace("notice loadfailed", kStep));
  const Image notice = load_picture(Shot("notice_loadfailed"));
  ASSERT_EQ(notice.Width(), 1280);
  int left = -1, right = -1;
  for (int x = 0; x < 1280; ++x)
    if (mean_channel(notice, x, 81, 1, 1, 2) > 200 && mean_channel(notice, x, 81, 1, 1, 0) < 160) {
      if (left < 0) left = x;
      right = x;
    }
  ASSERT_GT(right, left + 300);
  EXPECT_GT(max_channel(notice, left, 30, right - left, 48, 0), 200) << "no text in the notice";
  EXPECT_LT(max_channel(notice, right - 10, 30, 11, 48, 0), 150) << "the notice's text is cut off";
  EXPECT_LT(mean_difference(before, ScreenAt("notice gone loadfailed"), 0, 0, 1280, 720), 2.0)
      << "the page is not as it was";
  Key("Return");
  EXPECT_TRUE(WaitTrace("shown story:2", kStep)) << "the story did not go on";
  EXPECT_EQ(Count("page story:0"), 1);

  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

// A player without a mouse: the arrows light the title's buttons and the
// items of the game menu and the choice, Return chooses and Escape backs
// out. The pointer and the keys light one item between them.
TEST_F(DemoPlayer, MenusGoByKeyboardAndThePointerAndTheKeysShareOneLitItem) {
  const pid_t pid = Start({kNoMovie});
  window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(WaitTrace("shot title", kStep));
  MoveTo(5, 5);
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(TraceLine("spot start ").c_str(), "spot start %d %d", &x, &y), 2);
  auto start_lit = [&](const Image& screen) { return mean_channel(screen, x - 150, y - 10, 30, 20, 2) > 150; };
  EXPECT_FALSE(start_lit(SettledScreen()));
  Key("Down");
  EXPECT_TRUE(start_lit(SettledScreen(start_lit))) << "Down did not light START";
  Key("Return");
  ASSERT_TRUE(WaitTrace("shown story:0", kStep)) << "Return did not start the story";

  // Escape opens the game menu; Down, Down and Right light its Settings,
  // Return opens them and Escape backs out.
  Key("Escape");
  ASSERT_TRUE(WaitTrace("menu ready menu", kStep));
  for (const char* lit : {"1", "2"}) {
    Key("Down");
    ASSERT_TRUE(WaitTrace(std::string("lit menu ") + lit, kStep));
  }
  Key("Right");
  ASSERT_TRUE(WaitTrace("lit menu 8", kStep)) << "Right did not reach the second column";
  const Image menu = SettledScreen([&](const Image& screen) { return item_lit(screen, Item(kSettings)); });
  EXPECT_TRUE(item_lit(menu, Item(kSettings)));
  EXPECT_FALSE(item_lit(menu, Item(kLoad)));
  Key("Return");
  ASSERT_TRUE(WaitTrace("menu ready config", kStep));
  Key("Escape");
  ASSERT_TRUE(WaitTrace("menu config -> 0", kStep)) << "Escape did not back out of the settings";
  ASSERT_TRUE(WaitTrace("config saved", kStep));
  for (int page = 1; page <= 3; ++page) {
    Key("Return");
    if (page < 3) {
      ASSERT_TRUE(WaitTrace("shown story:" + std::to_string(page), kStep));
    }
  }

  // At the choice the pointer lights the first item; Down moves the light
  // to the second, alone, and Return takes it.
  ASSERT_TRUE(WaitTrace("menu ready choose", kStep));
  MoveTo(Item(1).first, Item(1).second);
  EXPECT_TRUE(item_lit(SettledScreen([&](const Image& screen) { return item_lit(screen, Item(1)); }), Item(1)))
      << "the pointer does not light its item";
  Key("Down");
  ASSERT_TRUE(WaitTrace("lit choose 2", kStep));
  const Image choice = SettledScreen([&](const Image& screen) { return item_lit(screen, Item(2)); });
  EXPECT_TRUE(item_lit(choice, Item(2)));
  EXPECT_FALSE(item_lit(choice, Item(1))) << "the pointer's item stayed lit";
  Key("Return");
  ASSERT_TRUE(WaitTrace("choice ", kStep));
  EXPECT_EQ(TraceLine("choice "), "choice 2");

  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
  for (const std::string& line : LogLines()) ADD_FAILURE() << "ERROR.txt: " << line;
}

// A player on the keys alone: a question opened by Return comes with its
// first item lit, so the next Return answers it. Back to the title from the
// story's menu, then quit from the title.
TEST_F(DemoPlayer, AQuestionOpenedByKeysHasItsFirstItemLit) {
  const pid_t pid = Play("story");
  ASSERT_TRUE(WaitTrace("shown story:0", kStep));
  MoveTo(5, 5);
  // Return opens the question on the lit item, and Return answers it; an
  // Escape after it is the answer when the Return found nothing lit.
  auto answer_at_once = [&](const std::string& question) {
    Key("Return");
    ASSERT_TRUE(WaitTrace("menu ready " + question, kStep));
    const Image asked = SettledScreen([&](const Image& screen) { return item_lit(screen, Item(1)); });
    EXPECT_TRUE(item_lit(asked, Item(1))) << "the first item is not lit";
    EXPECT_FALSE(item_lit(asked, Item(2)));
    Key("Return");
    Key("Escape");
    ASSERT_TRUE(WaitTrace("menu " + question + " -> ", kStep));
    ASSERT_EQ(TraceLine("menu " + question + " -> "), "menu " + question + " -> 1") << "Return did not answer";
  };
  // The story's menu: Down, Down, Right, Down light "back to the title".
  Key("Escape");
  ASSERT_TRUE(WaitTrace("menu ready menu", kStep));
  for (const char* key : {"Down", "Down", "Right", "Down"}) Key(key);
  ASSERT_TRUE(WaitTrace("lit menu 9", kStep));
  answer_at_once("confirm_title");
  if (HasFatalFailure()) return;
  // The title: Up from nothing lit lights its last button, QUIT.
  ASSERT_TRUE(WaitTrace("shot title", kStep));
  Key("Up");
  ASSERT_TRUE(WaitTrace("lit title 4", kStep));
  answer_at_once("confirm_quit");
  if (HasFatalFailure()) return;
  EXPECT_EQ(WaitExit(pid, kStep), 0) << "the game did not quit";
  for (const std::string& line : LogLines()) ADD_FAILURE() << "ERROR.txt: " << line;
}

// Return held on QUIT: the press opens the question with "yes" lit, and the
// key's auto-repeats answer nothing; the next press does.
TEST_F(DemoPlayer, AHeldReturnsRepeatsDoNotAnswerTheQuestionItOpened) {
  const pid_t pid = Play("story");
  ASSERT_TRUE(WaitTrace("shown story:0", kStep));
  MoveTo(5, 5);
  Key("Escape");
  ASSERT_TRUE(WaitTrace("menu ready menu", kStep));
  for (const char* key : {"Down", "Down", "Right", "Down", "Down"}) Key(key);
  ASSERT_TRUE(WaitTrace("lit menu 10", kStep));
  Xdotool("keydown Return");
  ASSERT_TRUE(WaitTrace("menu ready confirm_quit", kStep));
  const bool repeated = WaitTrace("menu repeat confirm_quit", kStep);
  Xdotool("keyup Return");
  ASSERT_TRUE(repeated) << "no repeat reached the question: " << LastTraceLine("menu confirm_quit -> ");
  EXPECT_EQ(TraceLine("menu confirm_quit -> "), "") << "a repeat answered";
  Key("Return");
  ASSERT_TRUE(WaitTrace("menu confirm_quit -> ", kStep));
  EXPECT_EQ(TraceLine("menu confirm_quit -> "), "menu confirm_quit -> 1");
  EXPECT_EQ(WaitExit(pid, kStep), 0) << "the game did not quit";
  for (const std::string& line : LogLines()) ADD_FAILURE() << "ERROR.txt: " << line;
}

// The title's buttons act when the left button is let go over the button
// it went down on, as a desktop's buttons do: pressed on START, dragged to
// QUIT and let go there, nothing starts and nothing is asked.
TEST_F(DemoPlayer, TitleButtonsActOnReleaseOverTheButtonPressed) {
  const pid_t pid = Start({kNoMovie});
  window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(WaitTrace("shot title", kStep));
  std::map<std::string, std::pair<int, int>> spots;
  for (const char* name : {"start", "config", "quit"})
    ASSERT_EQ(std::sscanf(TraceLine(std::string("spot ") + name + " ").c_str() + 6 + std::strlen(name), "%d %d",
                          &spots[name].first, &spots[name].second),
              2)
        << name;
  auto move_to = [&](const char* name) { MoveTo(spots[name].first, spots[name].second); };
  move_to("start");
  Xdotool("mousedown 1");
  ASSERT_TRUE(WaitTrace("title ", kStep));
  ASSERT_EQ(TraceLine("title "), "title pressed 1") << "the press acted";
  // Keys pressed and let go meanwhile (no code, or a modifier) are not the
  // button's release.
  Key("shift");
  Key("a");
  EXPECT_TRUE(WaitTrace("title held 1", kStep)) << "a key's release was taken for the button's";
  move_to("quit");
  Xdotool("mouseup 1");
  ASSERT_TRUE(WaitTrace("title released ", kStep));
  EXPECT_EQ(TraceLine("title released "), "title released 1 over 4");
  // The next click is the first to act: CONFIG opens the settings.
  move_to("config");
  Button(1);
  ASSERT_TRUE(WaitTrace("title -> ", kStep));
  EXPECT_EQ(TraceLine("title -> "), "title -> 3");
  ASSERT_TRUE(WaitTrace("menu ready config", kStep));
  Key("Escape");
  ASSERT_TRUE(WaitTrace("config saved", kStep));
  // Pressed on START, dragged to and fro over the other buttons and let go
  // back on START: the story starts.
  move_to("start");
  Xdotool("mousedown 1");
  ASSERT_TRUE(WaitCount("title pressed 1", 2, kStep));
  std::string drag;
  for (int i = 0; i < 40; ++i)
    for (const char* name : {"quit", "config"})
      drag += " mousemove --window " + window + " " + std::to_string(spots[name].first + i) + " " +
              std::to_string(spots[name].second);
  Xdotool(drag.substr(1));
  move_to("start");
  Xdotool("mouseup 1");
  EXPECT_TRUE(WaitTrace("shown story:0", kStep)) << "the release on START did not start the story";
  EXPECT_EQ(LastTraceLine("title released "), "title released 1 over 1");
  EXPECT_EQ(Count("menu ready confirm_quit"), 0) << "the release over QUIT asked";
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

// Alt+Return with the settings open: the Screen item says what the window
// is now, and says it again when Alt+Return goes back; the other items stay.
TEST_F(DemoPlayer, TheOpenSettingsScreenItemFollowsAltReturn) {
  const pid_t pid = Play("story");
  ASSERT_TRUE(WaitTrace("shown story:0", kStep));
  SystemMenu(kSettings);
  ASSERT_TRUE(WaitTrace("menu ready config", kStep));
  MoveTo(5, 5);
  const auto [x, y] = Item(kFullScreen);
  const int music_y = Item(kMusic).second;
  const Image windowed = SettledScreen();
  auto label = [&](const Image& screen) { return mean_difference(screen, windowed, x - 300, y - 20, 600, 40); };
  Xdotool("windowfocus --sync " + window);
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n == 1 ? "to full screen" : "back to the window");
    Xdotool("keydown Alt_L key Return keyup Alt_L");
    ASSERT_TRUE(WaitCount("config saved", n, kStep));
    EXPECT_NE(LastTraceLine("config saved").find(n == 1 ? "Screen=1" : "Screen=0"), std::string::npos)
        << LastTraceLine("config saved");
    const bool full = n == 1;
    const Image now = SettledScreen([&](const Image& screen) { return (label(screen) > 1.0) == full; });
    if (full) {
      EXPECT_GT(label(now), 1.0) << "the Screen item still says the window";
    } else {
      EXPECT_LT(label(now), 1.0) << "the Screen item does not say the window again";
    }
    EXPECT_LT(mean_difference(now, windowed, x - 300, music_y - 20, 600, 40), 1.0) << "the music item changed";
  }
  Key("Escape");
  ASSERT_TRUE(WaitCount("config saved", 3, kStep));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

// The confirmations of the game menu, with the pointer resting on "No":
// Up lights "Yes", and a click where the pointer rests still answers "No"
// (Return takes the lit item, a click the item under it). Back to the
// title asks as quitting does; "Yes" then goes there.
TEST_F(DemoPlayer, AClickAnswersWhereThePointerIsAndLeavingTheStoryAsksFirst) {
  const pid_t pid = Play("story");
  ASSERT_TRUE(WaitTrace("shown story:0", kStep));
  struct Case {
    MenuItem item;
    const char* question;
  } cases[] = {{kQuit, "confirm_quit"}, {kToTitle, "confirm_title"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    SystemMenu(c.item);
    ASSERT_TRUE(WaitCount(std::string("menu ready ") + c.question, ++opened[c.question], kStep)) << "no question";
    MoveTo(Item(2).first, Item(2).second);
    SettledScreen([&](const Image& screen) { return item_lit(screen, Item(2)); });  // the move seen
    Key("Up");
    ASSERT_TRUE(WaitCount(std::string("lit ") + c.question + " 1", opened[c.question], kStep));
    Button(1);
    ASSERT_TRUE(WaitCount(std::string("menu ") + c.question + " -> ", opened[c.question], kStep));
    EXPECT_EQ(LastTraceLine(std::string("menu ") + c.question + " -> "), std::string("menu ") + c.question + " -> 2");
    usleep(500000);
    EXPECT_EQ(WaitExit(pid, 0), -1) << "the game quit";
    ASSERT_EQ(Count("shot title"), 0) << "the story was left";
  }
  // The page goes on; then back to the title for good.
  Key("Return");
  ASSERT_TRUE(WaitTrace("shown story:1", kStep)) << "the story did not go on";
  SystemMenu(kToTitle);
  Choose("confirm_title", 1);
  EXPECT_TRUE(WaitTrace("shot title", kStep));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

// A change of a setting shows in the open menu: the panel never leaves the
// screen, as it did when the menu closed and opened again for each change.
TEST_F(DemoPlayer, SettingsChangeInPlace) {
  clock_rate = 1;  // a fade as long as a player sees it
  const pid_t pid = Play("story");
  ASSERT_TRUE(WaitTrace("shown story:0", kStep));
  SystemMenu(kSettings);
  ASSERT_TRUE(WaitCount("menu ready config", ++opened["config"], kStep));
  const auto [x, y] = Item(kEffects);
  MoveTo(x, y);
  const Image before = SettledScreen([&](const Image& screen) { return item_lit(screen, Item(kEffects)); });
  // The heading and the items above the one clicked do not change.
  const int panel[4] = {240, 110, 800, y - 30 - 110};
  Button(1);
  // Screens for a while, until the menu is ready for the next change.
  // Whether to go on is read before each screen is taken, so that the last
  // ones come after the menu is ready again; the trace comes before the
  // frame that shows the change, so the last is the settled screen that shows it.
  std::vector<Image> screens;
  Timer watching;
  for (bool ready = false; !ready && screens.size() < 100 && watching.Get() < kStep;) {
    ready = watching.Get() >= 1200 && Count("menu ready config") >= 2;
    screens.push_back(ScreenImage());
  }
  ASSERT_TRUE(WaitCount("menu ready config", 2, kStep));
  screens.push_back(SettledScreen(
      [&](const Image& screen) { return mean_difference(screen, before, x - 300, y - 20, 600, 40) > 1.0; }));
  std::printf("%zu screens\n", screens.size());
  ASSERT_TRUE(WaitCount("menu config -> 3", 1, kStep));
  for (size_t i = 0; i < screens.size(); ++i)
    EXPECT_LT(mean_difference(screens[i], before, panel[0], panel[1], panel[2], panel[3]), 3.0)
        << "screen " << i << " of " << screens.size() << ": the panel is gone";
  EXPECT_GT(mean_difference(screens.back(), before, x - 300, y - 20, 600, 40), 1.0) << "the item shows no change";
  EXPECT_EQ(Count("menu open config"), 1) << "the menu closed and opened again";
  Choose("config", kSettingsBack);
  ASSERT_TRUE(WaitTrace("config saved", kStep));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

// Saved in the memory of the sky: the slot shows the date and the scene's
// whole title inside its box. Save and load each end with a Back item, the
// way out for a player with the left button alone.
TEST_F(DemoPlayer, SlotsShowTheirSceneWholeAndSaveAndLoadHaveABackItem) {
  const pid_t pid = Play("home");
  ASSERT_TRUE(WaitTrace("shown story:5", kStep));
  Key("Return");
  ASSERT_TRUE(WaitTrace("shown memory:0", kStep));
  SystemMenu(kSave);
  Choose("save", 1);
  ASSERT_TRUE(WaitTrace("notice gone saved", kStep));

  struct Case {
    MenuItem item;
    const char* menu;
    int back;  // the last item
  } cases[] = {{kSave, "save", 5}, {kLoad, "load", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    SystemMenu(c.item);
    ASSERT_TRUE(WaitCount(std::string("menu ready ") + c.menu, opened[c.menu] + 1, kStep));
    // The items traced since the menu opened.
    const std::vector<std::string> lines = Trace();
    int items = 0;
    for (int i = static_cast<int>(lines.size()) - 1; i >= 0 && lines[i] != std::string("menu open ") + c.menu; --i)
      items += lines[i].rfind("item ", 0) == 0;
    ASSERT_EQ(items, c.back) << "no Back item";
    EXPECT_NE(LastTraceLine("slot 1 ").find("That day's sky"), std::string::npos) << LastTraceLine("slot 1 ");
    MoveTo(5, 5);
    const Image menu = SettledScreen();
    const auto [cx, cy] = Item(1);
    const int right = box_right(menu, cx, cy, 32);
    EXPECT_GT(right, cx + 300);
    EXPECT_GT(max_channel(menu, cx, cy - 30, 300, 60, 0), 200) << "no label";
    EXPECT_LT(max_channel(menu, right - 12, cy - 30, 12, 60, 2), 150) << "the slot's label is cut off";
    const int saves = Count("saving "), loads = Count("loaded ");
    Choose(c.menu, c.back);
    EXPECT_EQ(LastTraceLine(std::string("menu ") + c.menu + " -> "), std::string("menu ") + c.menu + " -> " + std::to_string(c.back));
    usleep(500000);
    EXPECT_EQ(Count("saving "), saves);
    EXPECT_EQ(Count("loaded "), loads);
  }
  const int pages = Count("page ");
  Key("Return");
  EXPECT_TRUE(WaitCount("page ", pages + 1, kStep)) << "the story did not go on";
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

// System sounds go off with the title's buttons; on, the menus' select
// sound is as loud against its recording as the effects are (the game's mix
// level, 40 of 100), not at full scale.
TEST_F(DemoPlayer, SystemSoundsPlayAtTheGamesMixAndTheirSettingSilencesTheTitlesClick) {
  // The recording's own peak, decoded as the game's device plays it.
  const std::string decoded = cwd + "/select.raw";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -i " + Asset("sound/se/se_select.ogg") +
                         " -f s16le -ac 2 -ar 44100 " + decoded).c_str()),
            0);
  int recorded = 0;
  for (int16_t s : read_samples(decoded)) recorded = std::max(recorded, std::abs(int(s)));
  ASSERT_GT(recorded, 1000);
  // The peak of what the game played since a frame.
  auto peak_since = [&](size_t frame) {
    const std::vector<int16_t> samples = read_samples(audio);
    int peak = 0;
    for (size_t i = 2 * frame; i < samples.size(); ++i) peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
  };
  auto frames = [&] { return static_cast<size_t>(fs::file_size(audio) / 4); };
  // Waits until the device has written another second: the sound of what
  // came before is out, or the sound of what just came is in.
  auto a_second_more = [&] {
    const size_t now = frames();
    for (Timer t; frames() < now + 44100 && t.Get() < kStep;) usleep(50000);
  };

  const pid_t pid = Start({kNoMovie});
  window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(WaitTrace("shot title", kStep));
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(TraceLine("spot config ").c_str(), "spot config %d %d", &x, &y), 2);
  Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  // The music off: from 80 up to the loudest, then off.
  Choose("config", kMusic);
  Choose("config", kMusic);
  a_second_more();
  size_t from = frames();
  Choose("config", kEffects);
  a_second_more();
  const int select = peak_since(from);
  std::printf("select sound: peak %d of the recording's %d (%.2f)\n", select, recorded, double(select) / recorded);
  EXPECT_NEAR(double(select) / recorded, 0.40, 0.06) << "not at the effects' mix";

  Choose("config", kSystemSounds);
  Choose("config", kSettingsBack);
  ASSERT_TRUE(WaitTrace("config saved", kStep));
  a_second_more();
  from = frames();
  ASSERT_EQ(std::sscanf(TraceLine("spot load ").c_str(), "spot load %d %d", &x, &y), 2);
  Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  ASSERT_TRUE(WaitTrace("menu ready load", kStep));
  Key("Escape");
  ASSERT_TRUE(WaitTrace("menu load -> 0", kStep));
  a_second_more();
  EXPECT_EQ(peak_since(from), 0) << "a sound with the system sounds off";
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

// Keys pressed while a menu fades in count once it is up: Escape opens the
// game menu and Down follows after a moment.
TEST_F(DemoPlayer, AKeyPressedAsAMenuFadesInIsKept) {
  clock_rate = 1;  // the fade in real time
  const pid_t pid = Play("story");
  ASSERT_TRUE(WaitTrace("shown story:0", kStep));
  int n = 0;
  for (const char* after : {"0", "0.03", "0.06", "0.1", "0.15"}) {
    SCOPED_TRACE(after);
    const int lit = Count("lit menu ");
    Xdotool("key --window " + window + " Escape sleep " + after + " key --window " + window + " Down");
    ASSERT_TRUE(WaitCount("menu ready menu", ++n, kStep));
    EXPECT_TRUE(WaitCount("lit menu ", lit + 1, kStep)) << "Down was lost";
    Key("Escape");
    ASSERT_TRUE(WaitCount("menu menu -> 0", n, kStep));
  }
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

// A test story with long lines (fixtures/long): a word that does not fit its
// line starts the next one whole, a page waits for the player with a mark,
// a page longer than the window stops at its edge and shows the rest from
// the top, and the backlog wraps its lines.
TEST_F(DemoPlayer, LongLinesBreakAtSpacesStayInTheWindowAndWrapInTheBacklog) {
  fs::copy(fs::path(TAVI_SOURCE_DIR) / "tests/e2e/fixtures/long", game + "/script",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const pid_t pid = Start();
  window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  // "i i ... i WWWWWWWWWW.": the long word fills the second line's start.
  const Image probe = ShownPage("long:0");
  EXPECT_GT(max_channel(probe, 220, 580, 110, 30, 2), 200) << "the long word was broken";
  EXPECT_TRUE(more_mark(probe)) << "no mark at the page's end";

  // Below the window the stage shows (the floor, no white text).
  auto below = [](const Image& screen) { return max_channel(screen, 40, 701, 1200, 19, 0); };
  Key("Return");
  EXPECT_LT(below(ShownPage("long:1")), 120) << "text below the window";
  Key("Return");
  ASSERT_TRUE(WaitTrace("page long:2", kStep));
  const Image first = SettledScreen(more_mark);  // the window's worth is out
  EXPECT_LT(below(first), 120) << "text below the window";
  EXPECT_TRUE(more_mark(first)) << "no mark where the page breaks off";
  EXPECT_TRUE(TraceLine("shown long:2").empty()) << "the page did not wait at the window's edge";
  Key("Return");
  const Image rest = ShownPage("long:2");
  EXPECT_LT(below(rest), 120) << "text below the window";
  EXPECT_GT(mean_difference(first, rest, 90, 540, 1080, 150), 10.0) << "the rest of the page is not shown";

  // The backlog keeps its lines within the screen's width.
  Button(4);
  const Image log = ScreenAt("shot backlog");
  EXPECT_GT(max_channel(log, 100, 60, 1080, 640, 0), 200) << "no lines in the backlog";
  EXPECT_LT(max_channel(log, 1190, 60, 90, 640, 0), 120) << "backlog lines run past the width";

  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
  for (const std::string& line : LogLines()) ADD_FAILURE() << "ERROR.txt: " << line;
}

// A display whose only mode is 1440x1080: no 1280x720 mode to switch to.
class DemoOtherDisplay : public DemoPlayer {
protected:
  DemoOtherDisplay() { screen_width = 1440, screen_height = 1080; }
};

TEST_F(DemoOtherDisplay, FullScreenAndMusicOffAreKeptForTheNextStartWithOrWithoutAWindowManager) {
  // The 16:9 picture fills the width; black bars above and below it.
  auto bars = [](const Image& screen) {
    int most = 0;
    for (int c = 0; c < 3; ++c)
      most = std::max({most, max_channel(screen, 0, 0, 1440, 120, c), max_channel(screen, 0, 960, 1440, 120, c)});
    return most;
  };
  // The switch is the window system's to finish (and a window manager's):
  // the screen is judged once it shows the bars and stays.
  auto expect_letter_boxed = [&](const char* when) {
    Timer waiting;
    const Image screen = SettledScreen([&](const Image& s) { return bars(s) < 8; });
    const std::string geometry = test::output_of("xdotool getwindowgeometry " + window);
    std::printf("%s: %s, bars up to %d after %u ms\n", when, geometry.c_str(), bars(screen), waiting.Get());
    EXPECT_NE(geometry.find("1440x1080"), std::string::npos) << when << ": " << geometry;
    ASSERT_EQ(screen.Width(), 1440);
    for (int c = 0; c < 3; ++c) {
      EXPECT_LT(max_channel(screen, 0, 0, 1440, 120, c), 8) << when << ": the top bar";
      EXPECT_LT(max_channel(screen, 0, 960, 1440, 120, c), 8) << when << ": the bottom bar";
    }
    EXPECT_GT(mean_channel(screen, 0, 300, 1440, 480, 2), 40) << when << ": no picture in the middle";
  };
  pid_t pid = Start({kNoMovie});
  window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(WaitTrace("shot title", kStep));
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(TraceLine("spot config ").c_str(), "spot config %d %d", &x, &y), 2);
  Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  Choose("config", kFullScreen);
  ASSERT_TRUE(WaitTrace("screen 2", kStep));
  scale = 1440.0 / 1280, top = (1080 - 810) / 2;
  expect_letter_boxed("switched on");
  // The music from 80 up to the loudest, then off.
  Choose("config", kMusic);
  Choose("config", kMusic);
  Choose("config", kSettingsBack);
  ASSERT_TRUE(WaitTrace("config saved", kStep));
  EXPECT_NE(TraceLine("config saved").find("VolBGM=0 "), std::string::npos) << TraceLine("config saved");
  EXPECT_NE(TraceLine("config saved").find("Screen=2"), std::string::npos);
  kill(pid, SIGTERM);
  ASSERT_EQ(WaitExit(pid, kStep), 0);

  // The next start opens full screen, as the player left it, and the title
  // is silent; then once more under a window manager.
  for (const bool manager : {false, true}) {
    SCOPED_TRACE(manager ? "with a window manager" : "without a window manager");
    if (manager) {
      started.push_back(test::spawn("/usr/bin/openbox", {"--sm-disable"}, {}, "", cwd + "/openbox.txt"));
      Timer managing;
      while (test::output_of("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") == std::string::npos &&
             managing.Get() < kStep)
        usleep(50000);
    }
    std::remove(trace.c_str());
    pid = Start({kNoMovie});
    window = WindowOf(pid);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitTrace("shot title", kStep));
    expect_letter_boxed(manager ? "under a window manager" : "the next start");
    kill(pid, SIGTERM);
    ASSERT_EQ(WaitExit(pid, kStep), 0);
    int peak = 0;
    for (int16_t s : read_samples(audio)) peak = std::max(peak, std::abs(int(s)));
    EXPECT_EQ(peak, 0) << "music with the music off";
  }
}

// The sample game copied for a game of its own, as docs/sample-game.md says:
// the lines of the test hooks deleted from boot.nut (the TAVI_DEMO_*
// variables, com.hook and com.shot), none of the hooks' variables set. It
// plays as a player plays it, driven by clicks alone, and the test sees it
// only on the screen.
class DemoWithoutHooks : public DemoPlayer {
protected:
  void MakeGame() override {
    DemoGame::MakeGame();
    const std::string path = game + "/system/boot.nut";
    std::istringstream in(test::read_file(path));
    std::string kept;
    int deleted = 0;
    for (std::string line; std::getline(in, line);) {
      const bool hook = line.find(" <- getenv(\"TAVI_DEMO_") != std::string::npos ||
                        line.rfind("com.hook = ", 0) == 0 || line.rfind("com.shot = ", 0) == 0;
      deleted += hook;
      if (!hook) kept += line + "\n";
    }
    EXPECT_EQ(deleted, 10) << "the hooks' lines are not as the page describes them";
    test::write_file(path, kept);
  }
};

// The title: its night sky along the top, its hills and buttons lower down.
bool title_shown(const Image& screen) {
  auto near = [&](int y, int red, int blue) {
    return std::abs(mean_channel(screen, 0, y, 1280, 40, 2) - red) < 12 &&
           std::abs(mean_channel(screen, 0, y, 1280, 40, 0) - blue) < 12;
  };
  return near(0, 35, 69) && near(540, 86, 100);
}

// The story's first room: its light wall along the top.
bool room_shown(const Image& screen) { return mean_channel(screen, 0, 0, 1280, 120, 2) > 200; }

TEST_F(DemoWithoutHooks, PlaysFromTheMovieThroughTheStoryAndItsEndBackToTheTitle) {
  for (const char* name : {"TAVI_DEMO_TRACE", "TAVI_DEMO_SHOTS"}) unsetenv(name);
  const pid_t pid = Start();
  window = WindowOf(pid);
  ASSERT_FALSE(window.empty()) << "no window";
  // Clicks, in turn, on the title's start button and where the choice's
  // first item is: either one skips the movie and moves the text on. The
  // only way back to the title without a menu is the story's end.
  const std::pair<int, int> places[] = {{640, 412}, {640, 277}};
  bool played = false, ended = false;
  int clicks = 0;
  // The whole story, not one step: a busy machine needs a few clicks a second.
  for (Timer t; !ended && t.Get() < 5 * kStep && WaitExit(pid, 0) == -1;) {
    usleep(150000);
    const Image screen = ScreenImage();
    played |= room_shown(screen);
    ended = played && title_shown(screen);
    if (ended) break;
    const auto [x, y] = places[clicks++ % 2];
    Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }
  std::string log;
  for (const std::string& line : LogLines()) log += "\n  " + line;
  ASSERT_TRUE(played) << "the story never showed; ERROR.txt:" << log;
  ASSERT_TRUE(ended) << "the title did not come back after " << clicks << " clicks; ERROR.txt:" << log;
  usleep(1000000);
  EXPECT_TRUE(title_shown(ScreenImage())) << "the title did not stay";
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
  EXPECT_TRUE(LogLines().empty()) << "ERROR.txt:" << log;
}

// A copy whose story is its own, without the sample's variables: start.txt
// names no cell, story.txt has two pages.
class DemoOwnStory : public DemoPlayer {
protected:
  void MakeGame() override {
    DemoGame::MakeGame();
    ReplaceRouteLine("");
    test::write_file(game + "/script/story.txt", utf8_to_cp932(".img0 bg_room\n.fade 1\n"
                                                               "「一ページ目。」\nThe first page.\n\n"
                                                               "「二ページ目。」\nThe second page.\n\n.quit\n"));
  }
};

TEST_F(DemoOwnStory, ASaveWorksAndAFailedSaveIsToldOnTheScreenAndTheStoryGoesOn) {
  const std::string save = game + "/save/";
  const pid_t pid = Play("story");
  ASSERT_TRUE(WaitTrace("shown story:0", kStep));
  SystemMenu(kSave);
  Choose("save", 1);
  ASSERT_TRUE(WaitTrace("notice ", kStep));
  EXPECT_EQ(TraceLine("notice "), "notice saved");
  EXPECT_GT(fs::file_size(save + "slot1.sav"), 1000u);
  EXPECT_FALSE(fs::exists(save + "slot1.sav.new"));

  // Slot 2 cannot be written (its temporary name is taken by a folder): the
  // player is told, the log says why, and the page stays until the click.
  fs::create_directories(save + "slot2.sav.new/taken");
  ASSERT_TRUE(WaitTrace("notice gone saved", kStep));
  SystemMenu(kSave);
  Choose("save", 2);
  ASSERT_TRUE(WaitTrace("notice savefailed", kStep));
  EXPECT_FALSE(fs::exists(save + "slot2.sav"));
  ASSERT_TRUE(WaitTrace("notice gone savefailed", kStep));
  Key("Return");
  ASSERT_TRUE(WaitTrace("shown story:1", kStep)) << "the story did not go on";
  EXPECT_EQ(Count("page story:0"), 1);
  Key("Return");
  EXPECT_EQ(WaitExit(pid, kStep), 0);
  // The log says which file failed and why; the first save left no line.
  EXPECT_EQ(LogLines(), std::vector<std::string>{save + "slot2.sav.new: cannot open for writing: Is a directory"});
}

// A copy whose start.txt declares, as older samples did, the cells the
// sample's Squirrel side declares for itself, at cells of its own: the
// set-up takes the story's cells, the story shows and a save works.
class DemoAuthorDeclarations : public DemoPlayer {
protected:
  void MakeGame() override {
    DemoGame::MakeGame();
    ReplaceRouteLine(".var L11 place\n.var L12 scene\n.var L13 hooked\n.var L0 route\n");
  }
};

TEST_F(DemoAuthorDeclarations, PlayAndSave) {
  const pid_t pid = Play("story");
  ASSERT_TRUE(WaitTrace("shown story:0", kStep));
  SystemMenu(kSave);
  Choose("save", 1);
  ASSERT_TRUE(WaitTrace("saved 1 true", kStep));
  EXPECT_GT(fs::file_size(game + "/save/slot1.sav"), 1000u);
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
  for (const std::string& line : LogLines()) ADD_FAILURE() << "ERROR.txt: " << line;
}

// Settings as a damaged or hand-edited config.sav may hold them, written by
// the engine's own Save from a one-line game.
class DemoOddSettings : public DemoPlayer {
protected:
  void WriteSettings(const std::string& table) {
    const std::string writer = cwd + "/writer";
    fs::create_directories(writer + "/script");
    fs::copy_file(game + "/tavi", writer + "/tavi", fs::copy_options::overwrite_existing);
    test::write_file(writer + "/script/start.txt", ".system\nlocal f = file(SavePath(\"config.sav\"), \"wb\");\nSave(f, " +
                                                       table + ");\nf = null;\n.end\n.quit\n");
    fs::remove(writer + "/save/config.sav");
    ASSERT_EQ(WaitExit(test::spawn(writer + "/tavi", {}, {}, "", cwd + "/writer.txt"), kStep), 0);
    fs::create_directories(game + "/save");
    fs::copy_file(writer + "/save/config.sav", game + "/save/config.sav", fs::copy_options::overwrite_existing);
  }
};

// Each setting is read back as the nearest value its menu offers; what is
// not a number keeps the default. The auto player then goes through the
// settings menu and into the story.
TEST_F(DemoOddSettings, AreReadAsTheMenuOffersThemAndTheSettingsMenuStillWorks) {
  struct Case {
    const char* table;
    const char* loaded;
  };
  const Case cases[] = {
      {"{ TextSpeed = 1000, AutoSpeed = -1, VolBGM = 47.5, Screen = -5, VolSYS = 30 }",
       "config loaded VolBGM=40 TextSpeed=3 AutoSpeed=0 Screen=0"},
      {"{ TextSpeed = \"fast\", AutoSpeed = \"2\", VolBGM = \"loud\", Screen = \"full\", Effect = [] }",
       "config loaded VolBGM=80 TextSpeed=1 AutoSpeed=1 Screen=0"},
      {"{ TextSpeed = null, AutoSpeed = null, VolBGM = null, Screen = null, VolSYS = true }",
       "config loaded VolBGM=80 TextSpeed=1 AutoSpeed=1 Screen=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    WriteSettings(c.table);
    std::remove(trace.c_str());
    std::remove((game + "/ERROR.txt").c_str());
    const pid_t pid = Start({kNoMovie, "TAVI_DEMO_AUTO=1"});
    ASSERT_TRUE(WaitTrace("config loaded", kStep));
    EXPECT_EQ(TraceLine("config loaded"), c.loaded);
    ASSERT_TRUE(WaitTrace("config saved", kStep)) << "the settings menu did not close";
    EXPECT_TRUE(WaitTrace("shown story:0", kStep)) << "the game did not play on";
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, kStep), 0);
    for (const std::string& line : LogLines()) ADD_FAILURE() << "ERROR.txt: " << line;
  }
}

// A kill -9 while the settings are written: config.sav is the old file or
// the new one, whole, never cut. The kill comes as the save folder sees the
// first write of the settings (inotify), when a file written in place is
// still empty.
TEST_F(DemoPlayer, AKillWhileTheSettingsAreSavedLeavesTheOldOrTheNewFileWhole) {
  const std::string save = game + "/save/";
  // The settings the auto player's visit writes: first from none, then from those.
  auto auto_visit = [&]() {
    std::remove(trace.c_str());
    const pid_t pid = Start({kNoMovie, "TAVI_DEMO_AUTO=1"});
    EXPECT_TRUE(WaitTrace("config saved", kStep));
    kill(pid, SIGKILL);
    WaitExit(pid, kStep);
    return test::read_file(save + "config.sav");
  };
  const std::string old_file = auto_visit();
  ASSERT_GT(old_file.size(), 50u);
  const int fd = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_GE(inotify_add_watch(fd, save.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE), 0);
  const std::string new_file = auto_visit();
  ASSERT_GT(new_file.size(), 50u);
  for (const auto& [mask, name] : drain(fd))
    EXPECT_FALSE(name == "config.sav" && (mask & (IN_MODIFY | IN_CLOSE_WRITE))) << "config.sav written in place";

  int cut = 0;
  const int rounds = 6;
  for (int round = 0; round < rounds; ++round) {
    test::write_file(save + "config.sav", old_file);
    drain(fd);
    const pid_t pid = Start({kNoMovie, "TAVI_DEMO_AUTO=1"});
    // The first write of a file whose name starts with config.sav.
    bool seen = false;
    for (Timer t; !seen && t.Get() < kStep;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      for (char* at = buffer; at < buffer + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(at);
        if (e->len && std::string(e->name).rfind("config.sav", 0) == 0 && (e->mask & (IN_MODIFY | IN_CREATE))) seen = true;
        at += sizeof(inotify_event) + e->len;
      }
    }
    kill(pid, SIGKILL);
    WaitExit(pid, kStep);
    ASSERT_TRUE(seen) << "the settings were never written";
    const std::string now = test::read_file(save + "config.sav");
    cut += now != old_file && now != new_file;
  }
  close(fd);
  EXPECT_EQ(cut, 0) << "of " << rounds << " kills, " << cut << " left config.sav cut or empty";
}


// Loads that come back as the save was made, with real input.
class DemoLoad : public DemoPlayer {
protected:
  // The screen once it has stopped changing: three captures in a row alike.
  Image Settled() {
    Image last = ScreenImage();
    int alike = 0;
    for (Timer t; t.Get() < kStep && alike < 2;) {
      usleep(100000);
      const Image now = ScreenImage();
      alike = mean_difference(now, last, 0, 0, now.Width(), now.Height()) == 0 ? alike + 1 : 0;
      last = now;
    }
    EXPECT_EQ(alike, 2) << "the screen never settled";
    return last;
  }
  // The pointer away from every menu item, so that none is lit.
  void PointerAside() { MoveTo(5, 5); }
};

// A save made at the open choice loads as that choice over the page it was
// shown over (the room, both actors, the message window with the last
// page), at once and after a restart; the loaded choice then answers.
TEST_F(DemoLoad, AChoiceSavedAndLoadedComesBackOverThePageAsItWas) {
  pid_t pid = Play("story");
  PointerAside();
  for (int page = 0; page < 3; ++page) {
    ASSERT_TRUE(WaitTrace("shown story:" + std::to_string(page), kStep));
    Key("Return");
  }
  ASSERT_TRUE(WaitTrace("menu ready choose", kStep));
  const Image at_save = Settled();
  SystemMenu(kSave);
  Choose("save", 1);
  ASSERT_TRUE(WaitTrace("saved 1 true", kStep));
  std::printf("slot 1 saved at the choice: %ju bytes\n", static_cast<uintmax_t>(fs::file_size(game + "/save/slot1.sav")));
  ASSERT_TRUE(WaitCount("menu ready choose", 2, kStep));
  // The whole screen but the rows of the choice's items, which the pointer
  // may light; the room above the panel and the window below it reported.
  const auto expect_as_saved = [&](const char* what) {
    const Image loaded = Settled();
    const int items_top = Item(1).second - 30, items_bottom = Item(2).second + 30;
    std::printf("%s: red over the room %.0f (%.0f when saved), over the window %.0f (%.0f)\n", what,
                mean_channel(loaded, 0, 0, 1280, 100, 2), mean_channel(at_save, 0, 0, 1280, 100, 2),
                mean_channel(loaded, 40, 640, 1200, 60, 2), mean_channel(at_save, 40, 640, 1200, 60, 2));
    EXPECT_LT(mean_difference(at_save, loaded, 0, 0, 1280, items_top), 1.0) << what << ": above the items";
    EXPECT_LT(mean_difference(at_save, loaded, 0, items_bottom, 1280, 720 - items_bottom), 1.0)
        << what << ": below the items";
  };
  SystemMenu(kLoad);
  Choose("load", 1);
  PointerAside();
  ASSERT_TRUE(WaitTrace("loaded 1 true", kStep));
  ASSERT_TRUE(WaitCount("menu ready choose", 3, kStep));
  expect_as_saved("loaded at once");
  kill(pid, SIGTERM);
  ASSERT_EQ(WaitExit(pid, kStep), 0);

  std::remove(trace.c_str());
  opened.clear();
  pid = Play("story");
  ASSERT_TRUE(WaitTrace("shown story:0", kStep));
  SystemMenu(kLoad);
  Choose("load", 1);
  PointerAside();
  ASSERT_TRUE(WaitTrace("loaded 1 true", kStep));
  ASSERT_TRUE(WaitTrace("menu ready choose", kStep));
  expect_as_saved("loaded after a restart");
  opened["choose"] = 0;
  Choose("choose", 2);
  ASSERT_TRUE(WaitTrace("choice ", kStep));
  EXPECT_EQ(TraceLine("choice "), "choice 2");
  ASSERT_TRUE(WaitTrace("page story:", kStep));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

// A story of its own: one page whose first tag raises a saved cell and whose
// second saves slot 1, then the cell in the trace.
class DemoTaggedSave : public DemoLoad {
protected:
  void MakeGame() override {
    DemoGame::MakeGame();
    // The literals are CP932 already.
    test::write_file(game + "/script/story.txt",
                     std::string(".var L1 count\n"
                                   ".system\n"
                                   "::Macro <- function(words) {\n"
                                   "  if (words[0] == \"inc\") { var.count = var.count + 1; Trace(\"inc \" + var.count); }\n"
                                   "  if (words[0] == \"save\") SaveSlot(1);\n"
                                   "}\n"
                                   ".end\n"
                                   "?count = 0\n"
                                   ".img0 bg_room\n"
                                   ".fade 1\n"
                                   "「ひとつ、[inc]ふたつ、[save]みっつ。」\n"
                                   "One, two, three.\n"
                                   "\n"
                                   ".system\n"
                                   "Trace(\"count \" + var.count);\n"
                                   ".end\n"
                                   "「おわり。」\n"
                                   "\n"
                                   ".quit\n"));
  }
};

// Saved at its second tag and loaded, the page comes back whole and the
// cell as it was saved: the tag before the saved point does not run again.
TEST_F(DemoTaggedSave, ATagBeforeTheSavedPointRunsOnceAfterALoad) {
  // The first run reads the page, so that the next shows it read (grey),
  // as its load does.
  pid_t pid = Play("story");
  ASSERT_TRUE(WaitTrace("shown story:0", kStep));
  ASSERT_EQ(TraceLine("saved 1 "), "saved 1 true");
  kill(pid, SIGTERM);
  ASSERT_EQ(WaitExit(pid, kStep), 0);

  std::remove(trace.c_str());
  opened.clear();
  pid = Play("story");
  PointerAside();
  ASSERT_TRUE(WaitTrace("shown story:0", kStep));
  const Image whole = Settled();
  ASSERT_EQ(TraceLine("saved 1 "), "saved 1 true");
  SystemMenu(kLoad);
  Choose("load", 1);
  PointerAside();
  ASSERT_TRUE(WaitTrace("loaded 1 true", kStep));
  ASSERT_TRUE(WaitCount("shown story:0", 2, kStep));
  EXPECT_LT(mean_difference(whole, Settled(), 80, 488, 1100, 120), 0.5) << "the loaded page is not whole";
  Key("Return");
  ASSERT_TRUE(WaitTrace("count ", kStep));
  EXPECT_EQ(TraceLine("count "), "count 1") << "a tag before the saved point ran again";
  EXPECT_EQ(Count("inc "), 1);
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kStep), 0);
}

}  // namespace
}  // namespace e2e
