// The program itself ("tavi GAME_FOLDER") under Xvfb: its window, the single
// instance, archives, errors in the story, SIGTERM, and a missing display.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/timer.h"
#include "platform/instance_lock.h"
#include "tests/platform/xvfb.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, pipe)) out += buf;
    pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class ProgramTest : public testing::Test {
protected:
  void SetUp() override {
    char buf[4096];
    cwd = getcwd(buf, sizeof buf) ? buf : ".";
    game = cwd + "/game";
    mkdir(game.c_str(), 0755);
    mkdir((game + "/script").c_str(), 0755);
    // Our own lock folder: other programs' games never meet this one.
    setenv("XDG_RUNTIME_DIR", cwd.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  }
  void TearDown() override {
    for (pid_t pid : started)
      if (kill(pid, 0) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
  }
  void StartServer() {
    server = std::make_unique<test::Xvfb>("1920x1080x24");
    ASSERT_TRUE(server->running()) << "Xvfb did not start";
    setenv("DISPLAY", server->display().c_str(), 1);
  }
  pid_t Start() {
    std::string program = TAVI_PROGRAM;
    std::vector<char*> argv{program.data(), game.data(), nullptr};
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (cwd + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    started.push_back(pid);
    return pid;
  }
  // The exit status, or -1 when the program has not ended within ms.
  int WaitExit(pid_t pid, uint32_t ms) {
    Timer t;
    int status = 0;
    while (t.Get() < ms) {
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      usleep(20000);
    }
    return -1;
  }
  std::string WindowOf(pid_t pid) {
    return output_of("timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(pid) + " | head -1");
  }
  void Write(const std::string& name, const std::string& bytes) { test::write_file(game + "/" + name, bytes); }
  std::string Log() { return test::read_file(game + "/ERROR.txt"); }

  std::string cwd, game;
  std::unique_ptr<test::Xvfb> server;
  std::vector<pid_t> started;
};

TEST_F(ProgramTest, HelpNamesTheGameFolder) {
  const std::string help = output_of(std::string(TAVI_PROGRAM) + " --help");
  EXPECT_NE(help.find("GAME_FOLDER"), std::string::npos);
  EXPECT_NE(help.find("/proc/self/exe"), std::string::npos);
}

TEST_F(ProgramTest, ABlackWindowASecondInstanceAndSigterm) {
  StartServer();
  // No archives but a junk one, and a start script that does nothing.
  Write("script/start.txt", ".def A 1\n");
  Write("junk.dat", "not an archive at all");
  const pid_t first = Start();
  const std::string window = WindowOf(first);
  ASSERT_FALSE(window.empty());
  EXPECT_NE(output_of("xdotool getwindowgeometry " + window).find("1280x720"), std::string::npos);
  usleep(300000);
  const std::vector<uint8_t> shot = server->Screenshot(1920, 1080);
  ASSERT_EQ(shot.size(), 1920u * 1080u * 3u);
  const size_t centre = (540u * 1920u + 960u) * 3u;
  EXPECT_EQ(shot[centre] + shot[centre + 1] + shot[centre + 2], 0);

  const pid_t second = Start();
  EXPECT_EQ(WaitExit(second, 10000), 0);
  EXPECT_EQ(WaitExit(first, 0), -1);  // the first one runs on

  kill(first, SIGTERM);
  EXPECT_EQ(WaitExit(first, 20000), 0);
  EXPECT_EQ(Log(), "");  // nothing logged: loose folders, junk archive skipped
  InstanceLock lock;
  EXPECT_TRUE(lock.Acquire("TAVIRO_SYSTEM"));
}

TEST_F(ProgramTest, AnErrorInTheStoryClosesTheGameWithExitZero) {
  StartServer();
  Write("script/start.txt", ".call missing\n");
  EXPECT_EQ(WaitExit(Start(), 30000), 0);
  EXPECT_NE(Log().find("\x83\x8D\x81\x5B\x83\x68\x83\x47\x83\x89\x81\x5B"), std::string::npos);  // ロードエラー
}

TEST_F(ProgramTest, WithoutADisplayTheExitIsNonZeroWithALoggedLine) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const int status = WaitExit(Start(), 30000);
  EXPECT_GT(status, 0);
  EXPECT_LT(status, 128);  // no signal, no abort
  EXPECT_FALSE(Log().empty());
  const std::string err = test::read_file(cwd + "/stderr.txt");
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  InstanceLock lock;
  EXPECT_TRUE(lock.Acquire("TAVIRO_SYSTEM"));
}

}  // namespace
