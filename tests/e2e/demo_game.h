// The assembled sample game run as a player would run it: the program copied
// with the game into a temporary folder, its own Xvfb, temporary HOME and XDG
// folders, sound into a file (SDL's disk driver). The game's scripts report
// what happens through the trace file and write screenshots at known points
// (TAVI_DEMO_TRACE, TAVI_DEMO_SHOTS: hooks of the demo's own scripts). The
// game's clock runs fast (TAVI_CLOCK_RATE) unless a test needs real time.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "platform/geometry.h"
#include "tests/support/xvfb.h"

// The window managers the window-manager suites run under, "none" for no
// manager: X(name) for each, so that a suite instantiated per manager (a
// ctest entry of its own, the managers side by side) names them once.
#define TAVI_FOR_EACH_WINDOW_MANAGER(X) X(none) X(twm) X(openbox) X(fluxbox) X(i3) X(matchbox)

namespace e2e {

// The game's own setting that leaves its movies out: for runs whose subject
// is not the opening movie, which plays in real time.
inline const std::string kNoMovie = "TAVI_DEMO_MOVIE=0";

// B, G, R, A pixels of a PNG the game or the build wrote; empty when missing.
Image load_picture(const std::string& path);

// Mean of one colour channel (0 blue, 1 green, 2 red) over a rectangle.
double mean_channel(const Image& image, int x, int y, int w, int h, int channel);
// Mean absolute difference of the colour bytes of two pictures over a rectangle.
double mean_difference(const Image& a, const Image& b, int x, int y, int w, int h);
// The largest value of one channel over a rectangle.
int max_channel(const Image& image, int x, int y, int w, int h, int channel);
// A window's client area on the screen, as the X server has it (-1 where
// xwininfo says nothing).
Rect client_area(const std::string& window);

class DemoGame : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Fills the folder `game` with the game to run, the program included; by
  // default a copy of the assembled sample game.
  virtual void MakeGame();

  // Starts the program on the game folder with the fixture's environment plus
  // extra variables ("NAME=value"); a program that cannot be started ends the
  // test with an exception.
  pid_t Start(const std::vector<std::string>& extra = {});
  // The exit status, or -1 when the program has not ended within ms.
  int WaitExit(pid_t pid, uint32_t ms);
  // True once the trace holds a line that starts with prefix (within ms).
  bool WaitTrace(const std::string& prefix, uint32_t ms) { return WaitCount(prefix, 1, ms); }
  // True once the trace holds n lines that start with prefix (within ms).
  bool WaitCount(const std::string& prefix, int n, uint32_t ms);
  int Count(const std::string& prefix) const;
  // The index of the first trace line that starts with prefix, or -1.
  int TraceIndex(const std::string& prefix) const;
  std::vector<std::string> Trace() const;
  // The first trace line that starts with prefix, or "".
  std::string TraceLine(const std::string& prefix) const;
  // The last trace line that starts with prefix, or "".
  std::string LastTraceLine(const std::string& prefix) const;
  // ERROR.txt's lines without their time stamps.
  std::vector<std::string> LogLines() const;
  std::string Shot(const std::string& name) const { return shots + "/" + name + ".png"; }
  std::string Asset(const std::string& relative) const { return game + "/" + relative; }
  // The game's window under the fixture's X server, "" when none shows (within
  // two minutes, or at once for a program that has ended).
  std::string WindowOf(pid_t pid, bool wait = true) const;
  void Xdotool(const std::string& arguments) const;
  // The whole X screen as B, G, R, A pixels.
  Image ScreenImage() const;
  // The screen once it has stopped changing (three screenshots in a row the
  // same) and `until` holds for it: a game's trace line may come before the
  // frame it stands for, and on a busy machine a screenshot takes seconds.
  // The last screenshot when that does not come within ms.
  Image SettledScreen(const std::function<bool(const Image&)>& until = {}, uint32_t ms = kSettleMs) const;
  static constexpr uint32_t kSettleMs = 120000;
  // A screenshot's R, G, B bytes as B, G, R, A pixels (empty when cut short).
  Image ScreenImage(const std::vector<uint8_t>& rgb) const;

  // How many times as fast as real time the game's clock runs. Fades, texts
  // and waits pass sooner; sound and movies keep the device's pace, so a test
  // that looks at the sound file, a movie or how fast text reveals sets 1.
  int clock_rate = 8;

  // The X screen the fixture starts, "WIDTHxHEIGHTxDEPTH".
  int screen_width = 1280, screen_height = 720;

  std::string cwd, game, trace, shots, audio;
  std::unique_ptr<test::Xvfb> server;
  std::vector<pid_t> started;
};

// Reads the disk driver's output: signed 16-bit stereo samples.
std::vector<int16_t> read_samples(const std::string& path);

}  // namespace e2e
