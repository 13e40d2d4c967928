// The minimal game of the authors' guide (docs/authoring.md), taken from the
// guide's own text, run as an author would run it: the program in a folder
// with the guide's files and a background picture, under Xvfb. It must show
// the background and its text, wait for a click, then end cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "foundation/codepage.h"
#include "foundation/file_stream.h"
#include "foundation/timer.h"
#include "graphics/png.h"
#include "tests/e2e/demo_game.h"
#include "tests/support/temp_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kGuideWait = 120000;

// The files the guide shows: a line "File `PATH`:" and the fenced block after it.
std::map<std::string, std::string> guide_files() {
  std::map<std::string, std::string> files;
  std::istringstream in(test::read_file(std::string(TAVI_SOURCE_DIR) + "/docs/authoring.md"));
  std::string path, body;
  bool in_block = false;
  for (std::string line; std::getline(in, line);) {
    if (in_block) {
      if (line.rfind("```", 0) == 0) {
        files[path] = body;
        path.clear(), body.clear(), in_block = false;
      } else {
        body += line + "\n";
      }
    } else if (line.rfind("File `", 0) == 0 && line.size() > 8 && line.compare(line.size() - 2, 2, "`:") == 0) {
      path = line.substr(6, line.size() - 8);
    } else if (!path.empty() && line.rfind("```", 0) == 0) {
      in_block = true;
    }
  }
  return files;
}

// Sky blue from top to bottom, the background the guide asks for.
Image sky() {
  Image image;
  image.Create(4, 1280, 720);
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1280; ++x) {
      uint8_t* p = image.Data() + static_cast<size_t>(y) * image.Pitch() + x * 4;
      p[0] = static_cast<uint8_t>(0xC0 + 0x3F * y / 719);
      p[1] = static_cast<uint8_t>(0x60 + 0x70 * y / 719);
      p[2] = static_cast<uint8_t>(0x30 + 0x70 * y / 719);
      p[3] = 0xFF;
    }
  return image;
}

class GuideGame : public DemoGame {
protected:
  // The program and the guide's files, in CP932 with the story scripts' lines
  // ending in CR LF, as a game made on another system may have them.
  void MakeGame() override {
    fs::create_directories(game + "/image/back");
    fs::copy_file(std::string(TAVI_DEMO_GAME) + "/tavi", game + "/tavi");
    files = guide_files();
    for (const auto& [path, text] : files) {
      fs::create_directories(fs::path(game + "/" + path).parent_path());
      std::string bytes = utf8_to_cp932(text);
      if (path.rfind("script/", 0) == 0)
        for (size_t at = 0; (at = bytes.find('\n', at)) != std::string::npos; at += 2) bytes.insert(at, "\r");
      test::write_file(game + "/" + path, bytes);
    }
    file_out out(game + "/image/back/sky.png");
    save_image_png(sky(), out, false);
  }

  std::map<std::string, std::string> files;
};

TEST_F(GuideGame, ShowsTheBackgroundAndItsTextAndEndsAtAClick) {
  for (const char* path : {"script/start.txt", "script/story.txt", "system/boot.nut"})
    ASSERT_TRUE(files.count(path)) << path << " is not in the guide";
  const pid_t pid = Start();
  const std::string window = WindowOf(pid);
  ASSERT_FALSE(window.empty()) << "no window";

  // The sky over the top of the screen, white text in the bottom part.
  const Image background = sky();
  bool shown = false;
  for (Timer t; !shown && t.Get() < kGuideWait;) {
    usleep(100000);
    const Image screen = ScreenImage();
    shown = mean_difference(screen, background, 0, 0, 1280, 500) < 6 &&
            max_channel(screen, 60, 540, 1000, 140, 2) > 240;
  }
  std::string log;
  for (const std::string& line : LogLines()) log += "\n  " + line;
  ASSERT_TRUE(shown) << "the background and the text never showed; ERROR.txt:" << log;
  // The text stays: the game waits for the player.
  EXPECT_EQ(WaitExit(pid, 1000), -1) << "the game did not wait for a click";
  EXPECT_GT(max_channel(ScreenImage(), 60, 540, 1000, 140, 2), 240);

  Xdotool("mousemove --window " + window + " 640 360 click 1");
  EXPECT_EQ(WaitExit(pid, kGuideWait), 0);
  for (const std::string& line : LogLines()) ADD_FAILURE() << "ERROR.txt: " << line;
}

// The guide's table of faults: a .case list without a line for the result
// goes on after its .end, and a story that runs out without .quit leaves the
// window open on its last picture, nothing logged, until it is closed.
TEST_F(GuideGame, AnUnmatchedCaseGoesOnAndAStoryThatRunsOutWaitsForTheClose) {
  std::string story = test::read_file(game + "/script/story.txt");
  const size_t quit = story.find(".quit");
  ASSERT_NE(quit, std::string::npos);
  story.erase(quit);
  test::write_file(game + "/script/story.txt", ".system\r\nreturn 3;\r\n.case 1\r\n.quit\r\n.end\r\n" + story);
  const pid_t pid = Start();
  const std::string window = WindowOf(pid);
  ASSERT_FALSE(window.empty()) << "no window";
  bool shown = false;
  for (Timer t; !shown && t.Get() < kGuideWait;) {
    usleep(100000);
    shown = max_channel(ScreenImage(), 60, 540, 1000, 140, 2) > 240;
  }
  ASSERT_TRUE(shown) << "the text after the unmatched case never showed";
  Xdotool("mousemove --window " + window + " 640 360 click 1");
  EXPECT_EQ(WaitExit(pid, 2000), -1) << "the game ended with its story";
  EXPECT_GT(max_channel(ScreenImage(), 60, 540, 1000, 140, 2), 240) << "the last picture is gone";
  EXPECT_TRUE(LogLines().empty());
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, kGuideWait), 0);
}

}  // namespace
}  // namespace e2e
