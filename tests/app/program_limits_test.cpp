// The program ("tavi GAME_FOLDER") under Xvfb at the edges of what it is
// given: a story line far longer than any game writes, and a machine with
// no sound card.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/timer.h"
#include "tests/platform/xvfb.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

class ProgramLimits : public testing::Test {
protected:
  void SetUp() override {
    char buf[4096];
    cwd = getcwd(buf, sizeof buf) ? buf : ".";
    game = cwd + "/game";
    mkdir(game.c_str(), 0755);
    mkdir((game + "/script").c_str(), 0755);
    for (const char* variable : {"XDG_RUNTIME_DIR", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
      setenv(variable, cwd.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    server = std::make_unique<test::Xvfb>("1280x720x24");
    ASSERT_TRUE(server->running()) << "Xvfb did not start";
    setenv("DISPLAY", server->display().c_str(), 1);
  }
  void TearDown() override {
    if (pid > 0 && kill(pid, SIGKILL) == 0) test::wait_exit(pid, 10000);
  }
  // The program on the game folder, its stderr into stderr.txt.
  void Start() {
    std::string program = TAVI_PROGRAM;
    std::vector<char*> argv{program.data(), game.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (cwd + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  bool ShowsItsWindow() {
    return !test::output_of("timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(pid) + " | head -1")
                .empty();
  }
  // True once ERROR.txt holds text (within ms).
  bool WaitLog(const std::string& text, uint32_t ms) {
    Timer timer;
    while (Log().find(text) == std::string::npos) {
      if (timer.Get() > ms) return false;
      usleep(50000);
    }
    return true;
  }
  std::string Log() { return test::read_file(game + "/ERROR.txt"); }

  std::string cwd, game;
  std::unique_ptr<test::Xvfb> server;
  pid_t pid = -1;
};

TEST_F(ProgramLimits, AStoryLineOverOneMebibyteIsACompileErrorWithItsLine) {
  std::string line;
  for (size_t i = 0; i <= (size_t{1} << 20) / 2; ++i) line += "あ";
  test::write_file(game + "/script/start.txt", ".def A 1\n" + line + "\n");
  Start();
  ASSERT_TRUE(WaitLog("compile error: start[2]", 60000)) << Log().substr(0, 300);
  EXPECT_NE(Log().find("行が長すぎる"), std::string::npos) << Log().substr(0, 300);
  kill(pid, SIGTERM);
  EXPECT_EQ(test::wait_exit(pid, 20000), 0);
}

// No device for ALSA on any machine (a configuration that defines none) and
// no sound server: the game plays, the failure is one line of the error
// log, and the terminal gets none of the sound library's own messages.
TEST_F(ProgramLimits, WithoutASoundCardTheGamePlaysSilentlyWithOneLoggedLine) {
  test::write_file(cwd + "/asound.conf", "");
  setenv("ALSA_CONFIG_PATH", (cwd + "/asound.conf").c_str(), 1);
  setenv("PULSE_SERVER", ("unix:" + cwd + "/no-sound-server").c_str(), 1);
  unsetenv("SDL_AUDIODRIVER");
  test::write_file(game + "/script/start.txt", ".def A 1\n.var G7 n\n?n = A + 4\n");
  Start();
  ASSERT_TRUE(ShowsItsWindow());
  kill(pid, SIGTERM);
  EXPECT_EQ(test::wait_exit(pid, 20000), 0);
  const std::string errors = test::read_file(cwd + "/stderr.txt");
  EXPECT_EQ(errors.find("ALSA"), std::string::npos) << errors;
  const std::string log = Log();
  EXPECT_NE(log.find("XSound::Init"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

}  // namespace
