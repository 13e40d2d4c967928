// The sample game under test (see demo_game.h).
#include "tests/e2e/demo_game.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "foundation/file_stream.h"
#include "foundation/timer.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace e2e {

namespace fs = std::filesystem;

// An absent file gives a default Image rather than an error, so a missing picture shows up in a
// test as an image of no size.
Image load_picture(const std::string& path) {
  Image image;
  if (!fs::exists(path)) return image;
  file_in in(path);
  load_image(image, in);
  return image;
}

namespace {

// Clips the rectangle to the image, so only pixels inside are visited: x=-10, w=30 on a 1920-wide
// image visits columns 0 to 19, and a rectangle wholly outside visits none. Each pixel is taken as
// 4 bytes at its row's pitch.
template <typename F>
void each_pixel(const Image& image, int x, int y, int w, int h, F f) {
  for (int row = std::max(y, 0); row < std::min(y + h, image.Height()); ++row)
    for (int col = std::max(x, 0); col < std::min(x + w, image.Width()); ++col)
      f(image.Data() + static_cast<size_t>(row) * image.Pitch() + col * 4);
}

}  // namespace

double mean_channel(const Image& image, int x, int y, int w, int h, int channel) {
  double sum = 0;
  size_t n = 0;
  each_pixel(image, x, y, w, h, [&](const uint8_t* p) { sum += p[channel], ++n; });
  // No pixel visited gives 0, not a division by zero.
  return n ? sum / n : 0;
}

double mean_difference(const Image& a, const Image& b, int x, int y, int w, int h) {
  // Images that differ in size or are not 4 bytes a pixel count as wholly different: 255 is the
  // largest difference a channel can have.
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.Depth() != 4 || b.Depth() != 4) return 255;
  double sum = 0;
  size_t n = 0;
  each_pixel(a, x, y, w, h, [&](const uint8_t* p) {
    // The pixel at the same byte offset in b, which the equal sizes checked above let the code
    // reach.
    const uint8_t* q = b.Data() + (p - a.Data());
    for (int c = 0; c < 3; ++c) sum += std::abs(p[c] - q[c]);
    // Only the three colour channels are summed, and n counts channels, so the result is the mean
    // difference per channel.
    n += 3;
  });
  return n ? sum / n : 0;
}

int max_channel(const Image& image, int x, int y, int w, int h, int channel) {
  int best = 0;
  // An empty region leaves 0, which reads as black to the tests' "< 8" checks.
  each_pixel(image, x, y, w, h, [&](const uint8_t* p) { best = std::max<int>(best, p[channel]); });
  return best;
}

std::vector<int16_t> read_samples(const std::string& path) {
  const std::string bytes = test::read_file(path);
  // Two bytes make one sample in the machine's order; an odd last byte is dropped (5 bytes give 2
  // samples).
  std::vector<int16_t> samples(bytes.size() / 2);
  std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
  return samples;
}

// Paths first, then the game is copied and the environment is pointed into the working directory
// so the game and tools write only there; the X server starts last. screen_width and screen_height
// are read here, so a fixture sets them in its constructor.
void DemoGame::SetUp() {
  char buf[4096];
  cwd = getcwd(buf, sizeof buf) ? buf : ".";
  game = cwd + "/game";
  trace = cwd + "/trace.txt";
  shots = cwd + "/shots";
  audio = cwd + "/audio.raw";
  MakeGame();
  ASSERT_TRUE(fs::is_regular_file(game + "/tavi")) << "the demo game is not assembled";
  ASSERT_FALSE(fs::is_symlink(game + "/tavi"));
  for (const char* dir : {"home", "home/data", "home/config", "run", "shots"}) fs::create_directories(cwd + "/" + dir);
  setenv("HOME", (cwd + "/home").c_str(), 1);
  setenv("XDG_DATA_HOME", (cwd + "/home/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (cwd + "/home/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (cwd + "/run").c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  setenv("TAVI_DEMO_TRACE", trace.c_str(), 1);
  setenv("TAVI_DEMO_SHOTS", shots.c_str(), 1);
  // Cleared so that values in the caller's environment do not change how the game runs.
  for (const char* name : {"TAVI_DEMO_AUTO", "TAVI_DEMO_SAVE", "TAVI_DEMO_LOAD", "TAVI_DEMO_CHOICE", "TAVI_DEMO_SCENE",
                           "TAVI_CLOCK_RATE"}) unsetenv(name);
  // The screen's size with 24-bit depth, e.g. "1920x1080x24"; DISPLAY is set only once the server
  // runs.
  server = std::make_unique<test::Xvfb>(std::to_string(screen_width) + "x" + std::to_string(screen_height) + "x24");
  ASSERT_TRUE(server->running()) << "Xvfb did not start";
  setenv("DISPLAY", server->display().c_str(), 1);
}

// A real copy of the assembled game, the program included.
void DemoGame::MakeGame() { fs::copy(TAVI_DEMO_GAME, game, fs::copy_options::recursive); }

void DemoGame::TearDown() {
  // Every process started is ended before its X server goes.
  for (pid_t pid : started) test::end_child(pid);
  server.reset();
}

pid_t DemoGame::Start(const std::vector<std::string>& extra) {
  // The clock rate comes first and the caller's entries follow it.
  std::vector<std::string> env{"TAVI_CLOCK_RATE=" + std::to_string(clock_rate)};
  env.insert(env.end(), extra.begin(), extra.end());
  const pid_t pid = test::spawn(game + "/tavi", {}, env, "", cwd + "/stderr.txt");
  // The test ends here rather than signal the pid -1 (every process) later.
  if (pid <= 0) throw std::runtime_error("the program did not start: " + game + "/tavi");
  started.push_back(pid);
  return pid;
}

int DemoGame::WaitExit(pid_t pid, uint32_t ms) { return test::wait_exit(pid, ms); }

std::vector<std::string> DemoGame::Trace() const {
  std::vector<std::string> lines;
  const std::string text = test::read_file(trace);
  size_t start = 0;
  // Only lines ended by a newline are kept, so a line the game is still writing is not read half
  // done.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

std::string DemoGame::TraceLine(const std::string& prefix) const {
  const int at = TraceIndex(prefix);
  // The first line with the prefix, or "" when none has it.
  return at < 0 ? "" : Trace()[at];
}

int DemoGame::TraceIndex(const std::string& prefix) const {
  const std::vector<std::string> lines = Trace();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

std::string DemoGame::LastTraceLine(const std::string& prefix) const {
  std::string last;
  for (const std::string& line : Trace())
    if (line.rfind(prefix, 0) == 0) last = line;
  return last;
}

int DemoGame::Count(const std::string& prefix) const {
  int n = 0;
  for (const std::string& line : Trace()) n += line.rfind(prefix, 0) == 0;
  return n;
}

bool DemoGame::WaitCount(const std::string& prefix, int n, uint32_t ms) {
  Timer t;
  // Looks at least once even when ms is 0, then every 50 ms until the time is up.
  do {
    if (Count(prefix) >= n) return true;
    usleep(50000);
  } while (t.Get() < ms);
  return false;
}

Image DemoGame::ScreenImage() const { return ScreenImage(server->Screenshot(screen_width, screen_height)); }

Image DemoGame::ScreenImage(const std::vector<uint8_t>& rgb) const {
  Image image;
  // The server gives 3 bytes a pixel; any other size yields an empty image.
  if (rgb.size() != static_cast<size_t>(screen_width) * screen_height * 3) return image;
  image.Create(4, screen_width, screen_height);
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x) {
      const uint8_t* from = &rgb[(static_cast<size_t>(y) * screen_width + x) * 3];
      uint8_t* to = image.Data() + static_cast<size_t>(y) * image.Pitch() + x * 4;
      // The channels are written in reverse order, with alpha set to 255.
      to[0] = from[2], to[1] = from[1], to[2] = from[0], to[3] = 255;
    }
  return image;
}

Image DemoGame::SettledScreen(const std::function<bool(const Image&)>& until, uint32_t ms) const {
  Timer t;
  std::vector<uint8_t> last = server->Screenshot(screen_width, screen_height);
  int same = 1;
  for (;;) {
    std::vector<uint8_t> now = server->Screenshot(screen_width, screen_height);
    // An empty capture resets the count, so the screen counts as settled only after three equal,
    // non-empty captures in a row.
    same = !now.empty() && now == last ? same + 1 : 1;
    last = std::move(now);
    if (same >= 3 || t.Get() >= ms) {
      const Image image = ScreenImage(last);
      // Once settled, the condition decides; the time limit returns the last capture even when the
      // condition never held.
      if (!until || until(image) || t.Get() >= ms) return image;
    }
  }
}

std::vector<std::string> DemoGame::LogLines() const {
  std::vector<std::string> lines;
  const std::string text = test::read_file(game + "/ERROR.txt");
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    // A line ending in "\r" loses it before the time is cut off.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "yy/mm/dd hh:mm:ss " in front of every line.
    lines.push_back(line.size() > 18 ? line.substr(18) : line);
  }
  return lines;
}

namespace {

// Whether the child has ended (a zombie not yet waited for, or gone).
bool ended(pid_t pid) {
  // The state letter follows ") " after the command name; rfind is used because the name itself
  // may hold ')'. A missing or short file counts as ended.
  const std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t at = stat.rfind(')');
  return at == std::string::npos || at + 2 >= stat.size() || stat[at + 2] == 'Z';
}

}  // namespace

std::string DemoGame::WindowOf(pid_t pid, bool wait) const {
  const std::string search = "xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null | head -1";
  // Without waiting, a single look that may give "".
  if (!wait) return test::output_of(search);
  // Looked for again rather than with --sync: xdotool's search ends on an X
  // error where a window it looks at goes away meanwhile (a window
  // manager's own windows).
  std::string window;
  // Looks for up to 120 s, but stops early once the process has ended, since no window would come;
  // one last look follows.
  for (Timer t; window.empty() && t.Get() < 120000 && !ended(pid); usleep(50000)) window = test::output_of(search);
  return window.empty() ? test::output_of(search) : window;
}

void DemoGame::Xdotool(const std::string& arguments) const {
  // A failing command is recorded without stopping the test, with its arguments in the message.
  EXPECT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

Rect client_area(const std::string& window) {
  // Fields stay -1 where xwininfo prints no value, e.g. for a window that is gone, so such a
  // rectangle matches no real area.
  Rect r{-1, -1, -1, -1};
  const std::string info = test::output_of("xwininfo -id " + window);
  auto field = [&](const char* name, int32_t& value) {
    const size_t at = info.find(name);
    if (at != std::string::npos) std::sscanf(info.c_str() + at + std::string(name).size(), "%d", &value);
  };
  field("Absolute upper-left X:", r.left);
  field("Absolute upper-left Y:", r.top);
  field("Width:", r.width);
  field("Height:", r.height);
  return r;
}

}  // namespace e2e
