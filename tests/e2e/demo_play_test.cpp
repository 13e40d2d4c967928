// The sample game played unattended (TAVI_DEMO_AUTO=1) from the title to its
// end: exit status, the error log, screenshots at known points, the sound
// file, the persistent data across runs, and a save loaded in a second run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/demo_game.h"
#include "tests/support/temp_dir.h"

namespace e2e {
namespace {

// A whole auto run takes about a minute, longer under the sanitizers and
// much longer on a busy machine.
constexpr uint32_t kRunLimit = 1800000;

// Log lines an unattended run may write; anything else is a fault.
bool expected_log_line(const std::string& line) {
  (void)line;
  return false;
}

class DemoPlay : public DemoGame {
protected:
  int Play(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env{"TAVI_DEMO_AUTO=1"};
    env.insert(env.end(), extra.begin(), extra.end());
    return WaitExit(Start(env), kRunLimit);
  }
};

// The least script memory bound a player may set still plays the whole game:
// the title's pictures are the engine's, and what the menus make fits.
TEST_F(DemoPlay, AutoModePlaysAtTheLeastScriptMemoryBound) {
  ASSERT_EQ(Play({"TAVI_SCRIPT_MEMORY=32"}), 0);
  for (const std::string& line : LogLines()) EXPECT_TRUE(expected_log_line(line)) << "ERROR.txt: " << line;
  EXPECT_FALSE(TraceLine("credits end time").empty());
}

TEST_F(DemoPlay, AutoModePlaysFromTheTitleToTheEndAndExitsZero) {
  clock_rate = 1;  // the sound file is looked at
  ASSERT_EQ(Play(), 0);
  for (const std::string& line : LogLines()) EXPECT_TRUE(expected_log_line(line)) << "ERROR.txt: " << line;
  // The road: title, settings visited and kept, the story, the choice, both
  // scenes of the park route, the called memory, the credits, the title again.
  for (const char* step : {"boot", "shot title", "menu ", "config saved", "title -> 1", "page story:0 read=0",
                           "choice 1", "hook park route=1 music=1", "shot street", "hook end", "shot credits",
                           "shot flashback", "credits end time"})
    EXPECT_FALSE(TraceLine(step).empty()) << step;
  EXPECT_FALSE(TraceLine("page memory:0").empty());
  EXPECT_FALSE(TraceLine("assign cg_sky").empty());

  // Title: each spot is drawn where the game put it, over the background.
  const Image title = load_picture(Shot("title"));
  const Image title_back = load_picture(Asset("image/back/bg_title.png"));
  ASSERT_EQ(title.Width(), 1280);
  for (const char* name : {"start", "load", "config", "quit"}) {
    const std::string line = TraceLine(std::string("spot ") + name + " ");
    ASSERT_FALSE(line.empty()) << name;
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + 6 + std::string(name).size(), "%d %d", &x, &y), 2) << line;
    EXPECT_GT(mean_difference(title, title_back, x - 20, y - 6, 40, 12), 8.0) << name << " not drawn at " << x << "," << y;
  }
  EXPECT_LT(mean_difference(title, title_back, 1100, 0, 180, 60), 4.0);

  // First message: the window darkens its area; the top strip is the room.
  const Image message = load_picture(Shot("message"));
  const Image room = load_picture(Asset("image/back/bg_room.png"));
  EXPECT_LT(mean_difference(message, room, 0, 0, 1280, 90), 4.0);
  EXPECT_GT(mean_difference(message, room, 60, 600, 1160, 80), 20.0);
  EXPECT_GT(max_channel(message, 90, 540, 1080, 120, 2), 230);  // white text: not read yet

  // After the wipe the street shows, not the room.
  const Image street = load_picture(Shot("street"));
  const Image street_back = load_picture(Asset("image/back/bg_street.png"));
  EXPECT_LT(mean_difference(street, street_back, 0, 0, 1280, 90), 4.0);
  EXPECT_GT(mean_difference(street, room, 0, 0, 1280, 90), 20.0);

  // Sound: music while the story plays, silence once everything stopped.
  const std::vector<int16_t> samples = read_samples(audio);
  const size_t tail = 2 * 44100;  // the last second
  ASSERT_GT(samples.size(), 10 * tail);
  int loud = 0, last = 0;
  size_t full = 0;  // music, voices, rain and effects together never clip
  for (size_t i = 0; i < samples.size() - tail; ++i) loud = std::max(loud, std::abs(samples[i]));
  for (size_t i = samples.size() - tail; i < samples.size(); ++i) last = std::max(last, std::abs(samples[i]));
  for (int16_t s : samples) full += s == 32767 || s == -32768;
  EXPECT_GT(loud, 2000);
  EXPECT_LT(last, 64);
  EXPECT_EQ(full, 0u) << "samples at full scale";
  // The auto player looked at the backlog once, at the end of the story.
  EXPECT_FALSE(TraceLine("shot backlog").empty());
}

TEST_F(DemoPlay, ASecondRunSeesReadTextAndTheGlobalCellCountsBothRuns) {
  ASSERT_EQ(Play({kNoMovie}), 0);
  EXPECT_FALSE(TraceLine("page story:0 read=0").empty());
  EXPECT_FALSE(TraceLine("hook choice route=1 music=1 plays=1").empty());
  const Image first = load_picture(Shot("message"));

  std::remove(trace.c_str());
  ASSERT_EQ(Play({"TAVI_DEMO_CHOICE=2", kNoMovie}), 0);
  EXPECT_FALSE(TraceLine("page story:0 read=1").empty());
  EXPECT_FALSE(TraceLine("hook choice route=2 music=1 plays=2").empty());
  // The other branch: its text was never read.
  EXPECT_FALSE(TraceLine("hook home").empty());
  EXPECT_FALSE(TraceLine("page story:5 read=0").empty()) << "the home branch's first page";
  const Image second = load_picture(Shot("message"));
  EXPECT_GT(max_channel(first, 90, 540, 1080, 120, 2), 230);
  EXPECT_LT(max_channel(second, 90, 540, 1080, 120, 2), 200);  // greyed
}

TEST_F(DemoPlay, ASaveMadeMidStoryIsLoadedInASecondRun) {
  ASSERT_EQ(Play({"TAVI_DEMO_SAVE=park", kNoMovie}), 0);
  ASSERT_FALSE(TraceLine("saved 1 true").empty());
  const Image saved = load_picture(Shot("after_park"));
  ASSERT_EQ(saved.Width(), 1280);

  std::remove(trace.c_str());
  std::remove(Shot("after_park").c_str());
  ASSERT_EQ(Play({"TAVI_DEMO_LOAD=1", kNoMovie}), 0);
  const std::vector<std::string> lines = Trace();
  const auto loaded = std::find(lines.begin(), lines.end(), "loaded 1 true");
  ASSERT_NE(loaded, lines.end());
  // The stage came back (its pictures assigned again), and the story goes on
  // from the statement that saved (it runs again) with the variable and the
  // music restored; the title is not visited before the story's end.
  for (const char* picture : {"assign bg_street", "assign mika_smile", "assign ren_normal"})
    EXPECT_NE(std::find(lines.begin(), loaded, std::string(picture)), loaded) << picture;
  const auto next = std::find_if(loaded, lines.end(), [](const std::string& l) { return l.rfind("hook ", 0) == 0; });
  ASSERT_NE(next, lines.end());
  EXPECT_EQ(*next, "hook park route=1 music=1 plays=1");
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "title -> 1"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "shot credits"), lines.end());
  const Image restored = load_picture(Shot("after_park"));
  EXPECT_LT(mean_difference(saved, restored, 0, 0, 1280, 720), 2.0);
}

// A slot whose story position was damaged (here past the end of its script)
// is refused: the game says so on screen and plays on; before, the load
// went through and left no story to run.
TEST_F(DemoPlay, ASlotWithADamagedStoryPositionIsRefusedAndTheGamePlaysOn) {
  ASSERT_EQ(Play({"TAVI_DEMO_SCENE=park", "TAVI_DEMO_SAVE=park", kNoMovie}), 0);
  const std::string slot = game + "/save/slot1.sav";
  std::string bytes = test::read_file(slot);
  // The state follows the thumbnail: tag, cells, tag, the count of running
  // scripts, then "story" and its position.
  const size_t state = bytes.find("IEND");
  ASSERT_NE(state, std::string::npos);
  const size_t position = state + 8 + 8008 + 4 + 6;
  ASSERT_EQ(bytes.substr(position - 6, 6), "\5story");
  bytes[position + 2] = static_cast<char>(bytes[position + 2] ^ 1);
  test::write_file(slot, bytes);

  std::remove(trace.c_str());
  ASSERT_EQ(Play({"TAVI_DEMO_LOAD=1", "TAVI_DEMO_SCENE=finale", kNoMovie}), 0);
  EXPECT_FALSE(TraceLine("loaded 1 false").empty());
  EXPECT_FALSE(TraceLine("notice loadfailed").empty());
  EXPECT_LT(TraceIndex("notice loadfailed"), TraceIndex("shot credits")) << "the game did not play on";
  EXPECT_EQ(LogLines(), std::vector<std::string>{"story: セーブデータが壊れている: its saved place no longer fits the "
                                                 "script as it is now (the script changed since the save, or the save "
                                                 "is damaged)"});
}

}  // namespace
}  // namespace e2e
