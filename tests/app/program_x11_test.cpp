// The program itself ("tavi GAME_FOLDER") under Xvfb: its window, the single
// instance, archives, a small story that uses every wired unit, the
// persistent data across runs, errors in the story, a reset's title,
// SIGTERM, waits through traffic that brings no message, a Ctrl release
// during a wait, a close during a save dialog that hangs, the window drawn
// under an open save dialog, nowhere to save, a script out of memory, a
// missing display, no session bus, an outsized story line and a machine
// without a sound card.
#include <gtest/gtest.h>
#include <elf.h>
#include <signal.h>
#include <spawn.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/timer.h"
#include "platform/instance_lock.h"
#include "foundation/little_endian.h"
#include "tests/app/game_folder_test.h"
#include "tests/support/busy_loops.h"
#include "tests/support/bytes.h"
#include "tests/support/close_request.h"
#include "tests/support/process.h"
#include "tests/support/ogg_fixture.h"
#include "tests/support/png_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

extern char** environ;

namespace {

// The rows of a game window destroyed by another program: the screen (the
// window full screen on 1280x720, a window on 1920x1080), openbox or no
// manager, a save dialog up or not.
struct DestroyedWindow {
  const char* screen;
  bool manager;
  bool dialog;
  bool music = false;  // the sound device's thread mixing through the end
};
const DestroyedWindow kDestroyedWindows[] = {
    {"1280x720x24", false, false}, {"1280x720x24", true, false}, {"1920x1080x24", false, false},
    {"1920x1080x24", true, false}, {"1280x720x24", true, true},
};

class ProgramTest : public GameFolderTest {
protected:
  // The program inherits this process's environment: the fixture's, with
  // the player's folders in the test's own, but on X11.
  void SetUp() override {
    GameFolderTest::SetUp();
    for (const std::string& variable : Env()) {
      const size_t equals = variable.find('=');
      setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
    }
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  void TearDown() override {
    for (pid_t pid : started) test::end_child(pid);
  }
  void StartServer() {
    server = std::make_unique<test::Xvfb>("1920x1080x24");
    ASSERT_TRUE(server->running()) << "Xvfb did not start";
    setenv("DISPLAY", server->display().c_str(), 1);
  }
  pid_t Start() { return Start(game_, cwd_); }
  // The program with the game folder as written on a command line, started
  // in the folder `from`; its stderr appended to stderr.txt, or its stdout
  // and stderr both on the descriptor `out`.
  pid_t Start(std::string folder, const std::string& from, int out = -1) {
    std::vector<char*> argv{program.data(), folder.data(), nullptr};
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, from.c_str());
    if (out >= 0) {
      posix_spawn_file_actions_adddup2(&actions, out, 1);
      posix_spawn_file_actions_adddup2(&actions, out, 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, (cwd_ + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                       0644);
    }
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The test ends here rather than signal the pid -1 (every process) later.
    if (failed != 0 || pid <= 0) throw std::runtime_error("the program did not start: " + std::string(strerror(failed)));
    started.push_back(pid);
    return pid;
  }
  // The program on the game folder with its address space limited to bytes,
  // as under "ulimit -v".
  pid_t StartLimited(rlim_t bytes) {
    std::string program = TAVI_PROGRAM;
    std::string folder = game_;
    const std::string errors = cwd_ + "/stderr.txt";
    std::vector<char*> argv{program.data(), folder.data(), nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
      const rlimit limit{bytes, bytes};
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd < 0 || dup2(fd, 2) < 0 || chdir(cwd_.c_str()) != 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
      execve(program.c_str(), argv.data(), environ);
      _exit(127);
    }
    if (pid <= 0) throw std::runtime_error("the program did not start");
    started.push_back(pid);
    return pid;
  }
  // The program with its stdout and stderr on `out` where /proc cannot open
  // them again: its fd folder hidden by an empty one, as in a container
  // without /proc. -1, with the step that failed in `refused`, when that
  // cannot be done here.
  pid_t StartWithoutProc(int out, std::string& refused) {
    std::string folder = game_;
    std::vector<char*> argv{program.data(), folder.data(), nullptr};
    // The child says on this pipe which step failed; an exec closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
      // Only system calls: the child of a threaded process.
      const char* step = nullptr;
      if (unshare(CLONE_NEWNS) != 0) step = "unshare";
      else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) step = "mount --make-rprivate /";
      else if (mount("none", "/proc/self/fd", "tmpfs", 0, nullptr) != 0) step = "mount tmpfs /proc/self/fd";
      else if (dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(cwd_.c_str()) != 0) step = "dup2";
      if (!step) {
        execve(program.c_str(), argv.data(), environ);
        step = "execve";
      }
      (void)!write(report[1], step, strlen(step));
      _exit(127);
    }
    close(report[1]);
    char said[64] = {};
    const ssize_t n = pid > 0 ? read(report[0], said, sizeof said - 1) : 0;
    close(report[0]);
    if (pid <= 0) throw std::runtime_error("the program did not start");
    if (n > 0) {
      refused = said;
      WaitExit(pid, 10000);
      return -1;
    }
    started.push_back(pid);
    return pid;
  }
  // The exit status, or -1 when the program has not ended within ms.
  int WaitExit(pid_t pid, uint32_t ms) { return test::wait_exit(pid, ms); }
  std::string WindowOf(pid_t pid) {
    return test::output_of("timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(pid) + " | head -1");
  }
  std::string Log() { return Read("ERROR.txt"); }
  // The story writes a file when it has reached the point under test.
  bool WaitForFile(const std::string& name) {
    for (Timer t; t.Get() < 30000; usleep(20000))
      if (std::filesystem::exists(game_ + "/" + name)) return true;
    return false;
  }
  bool LockIsFree() {
    InstanceLock lock;
    std::string error;
    return lock.Acquire("TAVIRO_SYSTEM", game_ + "/", error) == InstanceLock::Result::kAcquired;
  }
  // A global cell as the last shutdown wrote it; nullopt without the file.
  std::optional<int32_t> SavedCell(uint32_t cell) {
    const std::string file = test::read_file(game_ + "/save/static.sav");
    if (file.size() < 8009 || file.compare(0, 4, "TAVI") != 0 || file.compare(8004, 4, "TAVI") != 0) return std::nullopt;
    return static_cast<int32_t>(load_le32(file.data() + 4 + 4 * cell));
  }

  // One row: a server of its screen, openbox when asked, the game started
  // by `start` into its wait (or its save dialog), then its window destroyed
  // by `how` (xdotool windowclose, or xkill, which breaks the game's X
  // connection). The exit status within 15 s, -1 past it; a
  // SIGTERM must then still end the game. False: the row was not run (no
  // zenity for a dialog, or the game could not be started so).
  bool Destroy(const DestroyedWindow& c, const std::function<pid_t()>& start, int& status,
               const std::string& how = "xdotool windowclose ") {
    status = -1;
    if (c.dialog && test::output_of("command -v zenity").empty()) return false;
    server = std::make_unique<test::Xvfb>(c.screen);
    EXPECT_TRUE(server->running()) << "Xvfb did not start";
    if (!server->running()) return false;
    setenv("DISPLAY", server->display().c_str(), 1);
    pid_t manager = 0;
    if (c.manager) {
      manager = test::spawn("/usr/bin/openbox", {"--sm-disable"}, {}, "", cwd_ + "/openbox.txt");
      started.push_back(manager);
      for (Timer t; test::output_of("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") == std::string::npos;) {
        if (t.Get() > 30000) {
          ADD_FAILURE() << "openbox did not start";
          return false;
        }
        usleep(50000);
      }
    }
    std::filesystem::remove(game_ + "/waiting");
    if (c.music) {
      test::OggSpec tone;
      tone.samples = 44100 * 4;
      Write("sound/bgm/title.ogg", test::make_ogg(tone));
    }
    Write("script/start.txt", std::string(c.music ? ".bgm title\n" : "") +
                                  ".var G6 n\n?n = n + 1\n.system\nfile(\"waiting\", \"w\");\n" +
                                  std::string(c.dialog ? "::chosen <- SaveDialog(\"export\", \"a.sav\");\n" : "") +
                                  ".end\n.wait 60\n?n = 100\n");
    const pid_t pid = start();
    const auto stop_server = [&] {
      if (manager) {
        kill(manager, SIGTERM);
        WaitExit(manager, 10000);
        started.erase(std::remove(started.begin(), started.end(), manager), started.end());
      }
      server.reset();
    };
    if (pid <= 0) {
      stop_server();
      return false;
    }
    const std::string window = WindowOf(pid);
    EXPECT_FALSE(window.empty());
    EXPECT_TRUE(WaitForFile("waiting"));
    if (c.dialog) {
      EXPECT_FALSE(test::output_of("timeout 30 xdotool search --sync --onlyvisible --name '^export$' | head -1").empty())
          << "no dialog";
    } else {
      usleep(200000);  // into the wait
    }
    if (!window.empty()) test::output_of(how + window + " 2>&1");
    Timer closing;
    status = WaitExit(pid, 15000);
    std::printf("closed %u ms after the window went\n", closing.Get());
    if (status < 0) {
      // Whatever the game made of it, a SIGTERM still ends it.
      kill(pid, SIGTERM);
      const int after = WaitExit(pid, 15000);
      EXPECT_EQ(after, 0) << "SIGTERM after the window went";
      if (after < 0) kill(pid, SIGKILL), WaitExit(pid, 10000);
    }
    stop_server();
    return true;
  }

  // What Start runs: the build's program, or a copy a test placed.
  std::string program = TAVI_PROGRAM;
  std::unique_ptr<test::Xvfb> server;
  std::vector<pid_t> started;
};

TEST_F(ProgramTest, HelpNamesTheGameFolder) {
  const std::string help = test::output_of(std::string(TAVI_PROGRAM) + " --help");
  EXPECT_NE(help.find("GAME_FOLDER"), std::string::npos);
  EXPECT_NE(help.find("/proc/self/exe"), std::string::npos);
}

TEST_F(ProgramTest, ABlackWindowASecondInstanceAndSigterm) {
  StartServer();
  // No archives but a junk one, and a start script that does nothing.
  Write("script/start.txt", ".def A 1\n.var G7 n\n?n = A + 4\n");
  Write("junk.dat", "not an archive at all");
  const pid_t first = Start();
  const std::string window = WindowOf(first);
  ASSERT_FALSE(window.empty());
  EXPECT_NE(test::output_of("xdotool getwindowgeometry " + window).find("1280x720"), std::string::npos);
  usleep(300000);
  const std::vector<uint8_t> shot = server->Screenshot(1920, 1080);
  ASSERT_EQ(shot.size(), 1920u * 1080u * 3u);
  const size_t centre = (540u * 1920u + 960u) * 3u;
  EXPECT_EQ(shot[centre] + shot[centre + 1] + shot[centre + 2], 0);

  const pid_t second = Start();
  EXPECT_EQ(WaitExit(second, 10000), 0);
  EXPECT_EQ(WaitExit(first, 0), -1);  // the first one runs on
  EXPECT_EQ(test::read_file(cwd_ + "/stderr.txt"), "tavi: a copy of this game is already running\n");
  // Another game is not this one: it plays alongside.
  const std::string other = cwd_ + "/other";
  mkdir(other.c_str(), 0755);
  mkdir((other + "/script").c_str(), 0755);
  test::write_file(other + "/script/start.txt", ".quit\n");
  EXPECT_EQ(WaitExit(Start(other, cwd_), 20000), 0);
  EXPECT_TRUE(std::filesystem::exists(other + "/save/static.sav"));

  kill(first, SIGTERM);
  EXPECT_EQ(WaitExit(first, 20000), 0);
  EXPECT_EQ(Log(), "");  // nothing logged: loose folders, junk archive skipped
  EXPECT_EQ(SavedCell(7), 5);  // the orderly shutdown wrote the persistent data
  EXPECT_TRUE(LockIsFree());
}

// The game closes as a failure and says so on stderr, in UTF-8, with the log's place.
TEST_F(ProgramTest, AnErrorInTheStoryClosesTheGameAsAFailureSaidOnStderr) {
  StartServer();
  Write("script/start.txt", ".var G2 n\n?n = 9\n.call missing\n?n = 10\n");
  EXPECT_EQ(WaitExit(Start(), 30000), 1);
  EXPECT_EQ(SavedCell(2), 9);
  EXPECT_NE(Log().find("\x83\x8D\x81\x5B\x83\x68\x83\x47\x83\x89\x81\x5B"), std::string::npos);  // ロードエラー
  const std::string load_error = "\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC"
                                 "\xE3\x80\x8Cmissing\xE3\x80\x8D: no " +  // ロードエラー「missing」
                                 game_ + "/script/missing.txt";
  EXPECT_EQ(test::read_file(cwd_ + "/stderr.txt"), "tavi: " + load_error + "\ntavi: run error: start[3]\ntavi: run error: start[3]: " +
                                                      load_error + "; see " + game_ + "/ERROR.txt\n");
}

// After a reset the title's blocks keep their results: its first one picks
// the branch that quits. Nothing here needs a display.
TEST_F(ProgramTest, TheTitleAfterAResetKeepsItsSystemResultsAndQuits) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  Write("script/start.txt", ".var G2 n\n?n = 1\n.system\nResetGame();\n.end\n.quit\n");
  Write("script/title.txt", "?n = n + 10\n.system\nreturn 1;\n.case 1\n?n = n + 100\n.quit\n.end\n");
  const pid_t pid = Start();
  const int status = WaitExit(pid, 20000);
  if (status == -1) {
    kill(pid, SIGTERM);  // an orderly end still writes the cell, for the message below
    WaitExit(pid, 20000);
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(SavedCell(2), 111);
  EXPECT_EQ(Log(), "");
}

// A story over the units the start-up wires together: Squirrel settings and
// hooks, a declared cell and a constant, the stage and a transition, music,
// a wait and "quit". The cell goes to "static.sav" and the next run reads it.
TEST_F(ProgramTest, AStoryRunsThroughEveryUnitAndItsGlobalCellOutlivesTheRun) {
  StartServer();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (cwd_ + "/sound.raw").c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "5", 1);
  Write("script/start.txt",
        ".system\n"
        "::Config <- {NoActive = 0, Screen = 0, Small = 0, Movie = 0, Effect = 1, MuteBGM = 0,\n"
        "  VolMAS = 100, VolBGM = 100, VolSE = 100, VolVO = 100, VolENV = 100, VolSYS = 100}\n"
        "::ImageHook <- function(word) { return word }\n"
        "::OnImageAssign <- function(name) { return name }\n"
        ".end\n"
        ".call main\n");
  Write("script/main.txt",
        ".def STEP 41\n.var G3 count\n?count = count + STEP\n"
        ".img0 bg\n..\n.bgm title\n.wait 0.2\n.quit\n?count = 0\n");
  mkdir((game_ + "/image").c_str(), 0755);
  mkdir((game_ + "/image/back").c_str(), 0755);
  mkdir((game_ + "/sound").c_str(), 0755);
  mkdir((game_ + "/sound/bgm").c_str(), 0755);
  const std::string red_row = std::string("\xFF\x00\x00\xFF", 4) + std::string("\xFF\x00\x00\xFF", 4);
  Write("image/back/bg.png", test::make_png(2, 8, 6, {red_row, red_row}));
  test::OggSpec tone;
  Write("sound/bgm/title.ogg", test::make_ogg(tone));

  EXPECT_EQ(WaitExit(Start(), 60000), 0);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(SavedCell(3), 41);
  const std::string heard = test::read_file(cwd_ + "/sound.raw");
  EXPECT_NE(heard.find_first_not_of('\0'), std::string::npos) << heard.size() << " bytes, all silent";

  // The second run starts from the saved cell.
  EXPECT_EQ(WaitExit(Start(), 60000), 0);
  EXPECT_EQ(SavedCell(3), 82);
  EXPECT_EQ(Log(), "");
}

// As a user has it: no driver named, so SDL would fall back to one that
// shows nothing.
TEST_F(ProgramTest, WithoutADisplayTheExitIsNonZeroWithALoggedLine) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  const int status = WaitExit(Start(), 30000);
  EXPECT_GT(status, 0);
  EXPECT_LT(status, 128);  // no signal, no abort
  EXPECT_FALSE(Log().empty());
  const std::string err = test::read_file(cwd_ + "/stderr.txt");
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(LockIsFree());
}

// Without a session bus the program starts none: libdbus would run the
// dbus-launch found first on the PATH, here one that leaves a mark.
TEST_F(ProgramTest, WithoutASessionBusNoneIsLaunched) {
  StartServer();
  unsetenv("DBUS_SESSION_BUS_ADDRESS");  // and no socket in the runtime folder
  const std::string bin = cwd_ + "/bin";
  mkdir(bin.c_str(), 0755);
  test::write_file(bin + "/dbus-launch", "#!/bin/sh\ntouch '" + cwd_ + "/launched'\nexit 1\n");
  chmod((bin + "/dbus-launch").c_str(), 0755);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (bin + ":" + path).c_str(), 1);
  Write("script/start.txt", ".quit\n");
  const int status = WaitExit(Start(), 30000);
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(std::filesystem::exists(cwd_ + "/launched"));
  EXPECT_EQ(Log(), "");
}

// A save that fails to read leaves the story where it was: it runs on.
TEST_F(ProgramTest, ADamagedSaveLeavesTheStoryRunning) {
  StartServer();
  // Cells whole, then a script count beyond what the file holds.
  Write("bad.sav", "TAVI" + std::string(8000, '\0') + "TAVI" + std::string("\xE8\x03\0\0", 4) + "x");
  Write("script/start.txt",
        ".var G5 n\n"
        ".system\n"
        "::ok <- LoadState(file(\"bad.sav\", \"rb\"));\n"
        ".end\n"
        "?n = 7\n"
        ".quit\n");
  EXPECT_EQ(WaitExit(Start(), 30000), 0);
  EXPECT_EQ(SavedCell(5), 7);
  EXPECT_NE(Log().find("\x83\x5A\x81\x5B\x83\x75\x83\x66\x81\x5B\x83\x5E"), std::string::npos) << Log();  // セーブデータ
}

// The game folder as a user types it, from where the user is.
TEST_F(ProgramTest, ARelativeGameFolderPlaysLikeAnAbsoluteOne) {
  StartServer();
  Write("script/start.txt", ".var G4 n\n?n = n + 1\n.quit\n");
  const std::pair<const char*, std::string> cases[] = {
      {"game", cwd_}, {"game/", cwd_}, {"./game", cwd_}, {".", game_}, {"..", game_ + "/script"}};
  int32_t runs = 0;
  for (const auto& [folder, from] : cases) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(WaitExit(Start(folder, from), 30000), 0);
    EXPECT_EQ(SavedCell(4), ++runs);
  }
  EXPECT_EQ(Log(), "");
}

// Where the lock cannot go, it goes to a private folder of the temporary
// directory; where no lock can be made at all, the game plays without one
// and says so in the log.
TEST_F(ProgramTest, AnUnusableLockPlaceStillPlays) {
  StartServer();
  Write("script/start.txt", ".var G4 n\n?n = n + 1\n.quit\n");
  const std::string temp = cwd_ + "/temp";
  mkdir(temp.c_str(), 0755);
  setenv("TMPDIR", temp.c_str(), 1);
  const std::string own = temp + "/tavi-" + std::to_string(getuid());
  struct Case {
    const char* runtime;  // null: unset
    bool private_folder_blocked;
    bool logged;
  };
  const Case cases[] = {
      {"relative/run", false, false},
      {"/nonexistent/run", false, false},
      {nullptr, false, false},
      {nullptr, true, true},
  };
  int32_t runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runtime ? c.runtime : "(unset)");
    if (c.runtime) setenv("XDG_RUNTIME_DIR", c.runtime, 1);
    else unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(own);
    if (c.private_folder_blocked) test::write_file(own, "a file where the folder goes");
    std::filesystem::remove(game_ + "/ERROR.txt");
    EXPECT_EQ(WaitExit(Start(), 30000), 0);
    EXPECT_EQ(SavedCell(4), ++runs);
    EXPECT_EQ(Log().find("single-instance lock: ") != std::string::npos, c.logged) << Log();
    if (!c.private_folder_blocked) {
      struct stat st{};
      ASSERT_EQ(stat(own.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
  }
}

// A run killed while it replaced "static.sav" leaves a temporary file; the
// next run removes such files and nothing else.
TEST_F(ProgramTest, TemporariesOfAKilledSaveGoAtTheNextStart) {
  StartServer();
  Write("script/start.txt", ".quit\n");
  const std::pair<const char*, bool> files[] = {
      {"static.sav.Ab3xZ9", false}, {"static.sav.000000", false}, {"static.sav.bak", true},
      {"static.sav.Ab3xZ90", true}, {"static.sav.Ab3-Z9", true},  {"other.sav.Ab3xZ9", true},
  };
  for (const auto& [name, kept] : files) Write(std::string("save/") + name, "TAVI");
  EXPECT_EQ(WaitExit(Start(), 30000), 0);
  for (const auto& [name, kept] : files)
    EXPECT_EQ(std::filesystem::exists(game_ + "/save/" + name), kept) << name;
  EXPECT_TRUE(std::filesystem::exists(game_ + "/save/static.sav"));
}

// A signal ends even a long wait at once, through the orderly shutdown.
TEST_F(ProgramTest, SignalsCloseTheGameDuringALongWait) {
  StartServer();
  // A story's long wait, and a game with no story left, which waits for a
  // message without any time limit.
  const std::string waits[] = {".wait 60\n?n = 100\n", ""};
  int32_t runs = 0;
  for (const std::string& wait : waits) {
    Write("script/start.txt",
          ".var G6 n\n?n = n + 1\n.system\nfile(\"waiting\", \"w\");\n.end\n" + wait);
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (wait.empty() ? ", no story left" : ", a long wait"));
      std::filesystem::remove(game_ + "/waiting");
      const pid_t pid = Start();
      ASSERT_TRUE(WaitForFile("waiting"));
      usleep(100000);  // into the wait
      kill(pid, signal);
      EXPECT_EQ(WaitExit(pid, 10000), 0);
      EXPECT_EQ(SavedCell(6), ++runs);
    }
  }
  EXPECT_EQ(Log(), "");
}

// A manager that never answers the window's map (here one stopped) holds
// the start inside the window system, where no close can be seen: a close
// signal still ends the game, some time after its grace, with a line.
TEST_F(ProgramTest, ACloseSignalEndsAGameHeldByAManagerThatNeverMapsItsWindow) {
  StartServer();
  const pid_t manager = test::spawn("/usr/bin/openbox", {"--sm-disable"}, {}, "", cwd_ + "/openbox.txt");
  started.push_back(manager);
  for (Timer t; test::output_of("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") == std::string::npos;) {
    ASSERT_LT(t.Get(), 30000u) << "openbox did not start";
    usleep(50000);
  }
  kill(manager, SIGSTOP);
  Write("script/start.txt", ".wait 60\n");
  const pid_t pid = Start();
  const std::string find = "xdotool search --pid " + std::to_string(pid) + " 2>/dev/null | head -1";
  for (Timer t; test::output_of(find).empty(); usleep(50000)) ASSERT_LT(t.Get(), 60000u) << "no window made";
  kill(pid, SIGTERM);
  const int status = WaitExit(pid, 60000);
  kill(manager, SIGCONT);
  EXPECT_EQ(status, 1);
  EXPECT_NE(test::read_file(cwd_ + "/stderr.txt").find("the game did not end after the close signal"), std::string::npos)
      << test::read_file(cwd_ + "/stderr.txt");
  EXPECT_TRUE(LockIsFree());
}

// A wait lasts its time through traffic on the X connection that brings no
// message: here another client renames the window again and again.
TEST_F(ProgramTest, AWaitLastsItsTimeThroughTrafficThatBringsNoMessage) {
  StartServer();
  Write("script/start.txt",
        ".var G5 ms\n.var G6 code\n.system\n"
        "local settle = Timer();\n"
        "while (settle.Get() < 500) wait(50);\n"  // the window's first paint is a message
        "file(\"waiting\", \"w\");\n"
        "local t = Timer();\nwait(2000);\nvar.ms = t.Get();\nvar.code = event();\n"
        ".end\n.quit\n");
  const pid_t pid = Start();
  const std::string window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(WaitForFile("waiting"));
  int status = -1;
  for (int n = 0; (status = WaitExit(pid, 100)) == -1 && n < 300; ++n)
    test::output_of("xdotool set_window --name renamed" + std::to_string(n) + " " + window + " 2>/dev/null");
  EXPECT_EQ(status, 0);
  EXPECT_GE(SavedCell(5).value_or(-1), 2000) << "wait(2000) ended early";
  EXPECT_EQ(SavedCell(6), 0) << "an input code without input";
}

// Ctrl held until the game skips, then let go during a wait: once the wait
// is over the game no longer skips, on a busy machine too. The wait ends at
// the key's release or at its time, not at traffic that brings no message.
TEST_F(ProgramTest, ACtrlReleasedDuringAWaitIsSeenWhenTheWaitEnds) {
  StartServer();
  constexpr int kRuns = 20;
  Write("script/start.txt",
        ".var G5 runs\n.var G6 still\n.system\n"
        "for (local i = 0; i < " + std::to_string(kRuns) + "; ++i) {\n"
        "  while (!InSkip()) wait(16);\n"
        "  file(\"held\" + i, \"w\");\n"
        "  wait(800);\n"
        "  if (InSkip()) var.still = var.still + 1;\n"
        "  file(\"read\" + i, \"w\");\n"
        "  while (InSkip()) wait(16);\n"
        "  var.runs = var.runs + 1;\n"
        "}\n"
        ".end\n.quit\n");
  const pid_t pid = Start();
  const std::string window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  test::output_of("xdotool windowfocus --sync " + window);
  {
    test::BusyLoops load(3);
    for (int i = 0; i < kRuns; ++i) {
      SCOPED_TRACE(i);
      test::output_of("xdotool keydown ctrl");
      ASSERT_TRUE(WaitForFile("held" + std::to_string(i)));
      usleep(200000);
      test::output_of("xdotool keyup ctrl");
      ASSERT_TRUE(WaitForFile("read" + std::to_string(i)));
    }
  }
  EXPECT_EQ(WaitExit(pid, 30000), 0);
  EXPECT_EQ(SavedCell(5), kRuns);
  EXPECT_EQ(SavedCell(6), 0) << "runs that still skipped after Ctrl was let go";
}

// A script that never returns still ends on a close, by a signal or by the
// window's close button: once the close's grace is over the script is
// stopped with a line naming it, the run fails and the game shuts down as
// on any close.
TEST_F(ProgramTest, AScriptThatNeverReturnsEndsOnAClose) {
  StartServer();
  Write("script/start.txt",
        ".var G6 n\n?n = n + 1\n.system\nfile(\"looping\", \"w\");\nwhile (true) {}\n.end\n?n = 100\n");
  int32_t runs = 0;
  for (const bool close_button : {false, true}) {
    SCOPED_TRACE(close_button ? "close button" : "SIGTERM");
    std::filesystem::remove(game_ + "/looping");
    std::filesystem::remove(game_ + "/ERROR.txt");
    const pid_t pid = Start();
    const std::string window = WindowOf(pid);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitForFile("looping"));
    if (close_button) {
      EXPECT_TRUE(test::ask_window_to_close(server->display(), window));
    }
    else kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, 15000), 1);
    EXPECT_EQ(SavedCell(6), ++runs);
    EXPECT_NE(Log().find("start[3] main(2): still running 5 s after the game was closed"), std::string::npos) << Log();
  }
}

// A close during a wait ends the game whatever the script does after the
// wait said 0: a script that returns ends it cleanly, also after a clean-up
// that takes a while; one that waits on (whether it sleeps between waits or
// swallows the error), or loops without waiting or only sleeping, is stopped
// with its place in the log, the run failed, static.sav written all the
// same. Also on a busy machine and by signals: a second one, once the
// script has seen the close, changes nothing.
TEST_F(ProgramTest, AScriptThatGoesOnAfterTheCloseIsStopped) {
  StartServer();
  struct Case {
    const char* what;
    std::string loop;
    int status;
    int signals = 0;  // SIGTERMs instead of the window's close: the second once the script wrote "closed"
    int busy_loops = 0;
    const char* last_file = nullptr;  // what a clean-up writes last
  };
  const std::string closed = "file(\"closed\", \"w\");\n";
  const std::string clean_up =
      "local t = Timer(); local f = file(\"settings\", \"w\");\n"
      "while (t.Get() < 1500) f.writen(1, 'i');\nf = null;\nfile(\"cleaned\", \"w\");";
  const Case cases[] = {
      {"returns at wait's 0", "while (wait(-1)) {}", 0},
      {"cleans up for a while after wait's 0", "while (wait(-1)) {}\n" + clean_up, 0, 0, 0, "cleaned"},
      {"returns from loops nested three deep, each at its 0",
       "function inner() { while (wait(-1)) {} }\nfunction middle() { while (wait(0)) inner(); }\n"
       "while (wait(0)) middle();\nwhile (wait(16)) {}",
       0},
      {"waits on after wait's 0", "while (true) wait(-1);", 1},
      {"waits on, by SIGTERM", "while (true) wait(-1);", 1, 1},
      {"waits on, on a busy machine", "while (true) wait(-1);", 1, 0, 40},
      {"swallows the error and waits on", "while (true) try { wait(-1); } catch (e) {}", 1},
      {"waits on, sleeping between waits", "while (true) { wait(0); Sleep(16); }", 1},
      {"waits again, by two SIGTERMs", "while (wait(-1)) {}\n" + closed + "while (true) wait(-1);", 1, 2},
      {"loops without waiting after wait's 0", "while (wait(-1)) {}\nwhile (true) {}", 1},
      {"loops without waiting, by two SIGTERMs", "while (wait(-1)) {}\n" + closed + "while (true) {}", 1, 2},
      {"only sleeps after wait's 0", "while (wait(-1)) {}\nwhile (true) Sleep(20);", 1},
  };
  int32_t runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("script/start.txt", std::string(".var G6 n\n?n = n + 1\n.system\nfile(\"waiting\", \"w\");\n") + c.loop +
                                  "\n.end\n?n = 100\n");
    for (const char* name : {"waiting", "closed", "cleaned", "ERROR.txt"}) std::filesystem::remove(game_ + "/" + name);
    const pid_t pid = Start();
    const std::string window = WindowOf(pid);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitForFile("waiting"));
    {
      test::BusyLoops load(c.busy_loops);
      if (c.signals > 0) kill(pid, SIGTERM);
      else EXPECT_TRUE(test::ask_window_to_close(server->display(), window));
      if (c.signals > 1 && WaitForFile("closed")) kill(pid, SIGTERM);
      // Ends within seconds; a minute is the fault.
      const int status = WaitExit(pid, 20000);
      EXPECT_EQ(status, c.status);
      if (status == -1) kill(pid, SIGKILL), WaitExit(pid, 20000);
    }
    EXPECT_EQ(SavedCell(6), ++runs) << "static.sav not written, or the story ran on";
    if (c.last_file) {
      EXPECT_TRUE(std::filesystem::exists(game_ + "/" + c.last_file)) << "the clean-up was cut";
    }
    if (c.status == 0) {
      EXPECT_EQ(Log(), "");
      continue;
    }
    EXPECT_NE(Log().find("after the game was closed"), std::string::npos) << Log();
    EXPECT_NE(Log().find("error on: start[3]"), std::string::npos) << Log();
    EXPECT_TRUE(LockIsFree());
  }
}

// A story loop that waits says nothing however long it runs; one that never
// hands the screen back (no wait, text or transition) is named once, with
// its script and the line that closes the loop, and goes on; the close
// still ends it.
TEST_F(ProgramTest, AStoryLoopThatNeverWaitsIsNamedOnceAndStillCloses) {
  StartServer();
  Write("script/start.txt",
        ".var G5 waited\n.var G6 n\n"
        ".loop\n?waited = waited + 1\n.wait 0.1\n.break if waited >= 60\n.end\n"  // 6 s that wait
        ".loop\n?n = n + 1\n.end\n");
  const pid_t pid = Start();
  const std::string window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  const std::string said = "start[10]: the story has run 5 s without a wait, text or transition";
  Timer t;
  while (Log().find(said) == std::string::npos && t.Get() < 60000) usleep(50000);
  ASSERT_NE(Log().find(said), std::string::npos) << Log();
  // Said once for the stretch, not again as it goes on.
  for (Timer more; more.Get() < 2 * 5000 + 1000;) usleep(100000);
  EXPECT_EQ(Log().find(said), Log().rfind(said)) << Log();
  EXPECT_TRUE(test::ask_window_to_close(server->display(), window));
  EXPECT_EQ(WaitExit(pid, 30000), 0);
  EXPECT_EQ(SavedCell(5), 60);
  EXPECT_GT(SavedCell(6).value_or(0), 0);
  // The only line: the loop that waited gave none.
  EXPECT_EQ(Log().find("\r\n"), Log().size() - 2) << Log();
}

// Down held 2 s into a loop that works 200 ms per key, then let go: the
// key repeats while held, but no code piled up meanwhile acts after the
// release (the one at work then may finish). Return then ends the story.
TEST_F(ProgramTest, AHeldKeyActsNoMoreOnceReleasedIntoASlowLoop) {
  StartServer();
  Write("script/start.txt",
        ".var G5 after\n.var G6 total\n.system\n"
        "file(\"ready\", \"w\");\n"
        "while (wait(-1)) {\n"
        "  local code = event();\n"
        "  if (code == ID_OK) break;\n"
        "  if (code != ID_DOWN) continue;\n"
        "  var.total = var.total + 1;\n"
        "  try { file(\"released\", \"r\"); var.after = var.after + 1; } catch (e) {}\n"
        "  local work = Timer();\n"
        "  while (work.Get() < 200) {}\n"
        "}\n"
        ".end\n.quit\n");
  const pid_t pid = Start();
  const std::string window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(WaitForFile("ready"));
  test::output_of("xdotool windowfocus --sync " + window);
  test::output_of("xdotool keydown Down");
  usleep(2000000);  // the player holds the key
  test::output_of("xdotool keyup Down");
  test::write_file(game_ + "/released", "");
  test::output_of("xdotool key Return");
  EXPECT_EQ(WaitExit(pid, 60000), 0);
  EXPECT_GE(SavedCell(6).value_or(0), 3) << "the held key did not repeat";
  EXPECT_LE(SavedCell(5).value_or(99), 1) << "codes of the held key acted after its release";
}

// Counts fall due while the game waits for input with no limit: each comes
// out as the count pace lets it (20 at once, then one every 2 s), without
// input, and the waiting program stays idle meanwhile. 25 data files saved
// as UTF-8, each read three times, leave 25 counts due together.
TEST_F(ProgramTest, CountsComeOutDuringAWaitWithoutLimit) {
  constexpr int kTexts = 25;
  const std::string utf8_text = "\xE6\x97\xA5\xE6\x9C\xAC\n";  // 日本 in UTF-8
  for (int i = 0; i < kTexts; ++i) Write("system/u" + std::to_string(i) + ".txt", utf8_text);
  StartServer();
  Write("script/start.txt",
        ".system\n"
        "for (local round = 0; round < 3; ++round)\n"
        "  for (local i = 0; i < " + std::to_string(kTexts) + "; ++i) data(\"u\" + i + \".txt\");\n"
        "file(\"waiting\", \"w\");\n"
        "while (wait(-1)) {}\n"
        ".end\n");
  const pid_t pid = Start();
  ASSERT_TRUE(WaitForFile("waiting"));
  // Texts said, and how many of them have no count line yet.
  const auto uncounted = [&] {
    std::vector<std::string> texts, counts;
    std::istringstream in(Log());
    for (std::string line; std::getline(in, line);) {
      if (line.size() < 18) continue;
      std::string text = line.substr(18);
      if (!text.empty() && text.back() == '\r') text.pop_back();
      if (text.starts_with("repeated ")) counts.push_back(text.substr(text.find(": ") + 2));
      else if (text.find(": saved as UTF-8") != std::string::npos) texts.push_back(text);
    }
    int left = 0;
    for (const std::string& text : texts) left += std::find(counts.begin(), counts.end(), text) == counts.end();
    return std::pair(static_cast<int>(texts.size()), left);
  };
  const auto cpu_ticks = [&] {
    const std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
    unsigned long user = 0, system = 0;
    std::sscanf(stat.c_str() + stat.rfind(')') + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                &system);
    return user + system;
  };
  const unsigned long cpu_before = cpu_ticks();
  // The last of the five counts past the first twenty is due about 11 s
  // after the reads; a busy machine gets well over twice that.
  auto [texts, left] = uncounted();
  for (Timer t; t.Get() < 40000 && (texts < kTexts || left != 0); usleep(100000)) std::tie(texts, left) = uncounted();
  const unsigned long cpu_used = cpu_ticks() - cpu_before;
  EXPECT_EQ(texts, kTexts) << Log();
  EXPECT_EQ(left, 0) << "counts still held during the wait:\n" << Log();
  // Waking for each count costs next to nothing: a spin would take a core.
  EXPECT_LT(cpu_used, 5 * static_cast<unsigned long>(sysconf(_SC_CLK_TCK))) << "CPU ticks while waiting";
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 20000), 0);
}

// Processes of a process group that still run (zombies left out).
int running_in_group(pid_t group) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = test::read_file(entry.path().string() + "/stat");
    const size_t end = stat.rfind(')');
    char state = 0;
    int parent = 0, pgrp = 0;
    if (end != std::string::npos && std::sscanf(stat.c_str() + end + 1, " %c %d %d", &state, &parent, &pgrp) == 3)
      n += pgrp == group && state != 'Z';
  }
  return n;
}

// A save dialog whose helper never answers (one that hangs, or a dialog left
// open at logout) gives way to a close: the helper and its children end,
// the dialog counts as cancelled and the game closes as on any close.
TEST_F(ProgramTest, AClosePassesAnOpenSaveDialog) {
  StartServer();
  mkdir((cwd_ + "/bin").c_str(), 0755);
  // A helper that hangs, deaf to SIGTERM, as is the child it waits for.
  test::write_file(cwd_ + "/bin/zenity", "#!/bin/sh\ntrap '' TERM\necho $$ >" + cwd_ + "/helper.pid\nsleep 60\n");
  chmod((cwd_ + "/bin/zenity").c_str(), 0755);
  setenv("PATH", (cwd_ + "/bin:" + std::getenv("PATH")).c_str(), 1);
  Write("script/start.txt",
        ".var G6 n\n?n = n + 1\n.system\n"
        "::chosen <- SaveDialog(\"export\", \"a.sav\");\n"
        ".end\n.wait 60\n?n = 100\n");
  int32_t runs = 0;
  for (const bool close_button : {false, true}) {
    SCOPED_TRACE(close_button ? "close button" : "SIGTERM");
    std::filesystem::remove(cwd_ + "/helper.pid");
    const pid_t pid = Start();
    const std::string window = WindowOf(pid);
    ASSERT_FALSE(window.empty());
    for (Timer t; t.Get() < 30000 && test::read_file(cwd_ + "/helper.pid").empty();) usleep(20000);
    const pid_t helper = std::atoi(test::read_file(cwd_ + "/helper.pid").c_str());
    ASSERT_GT(helper, 0) << "the dialog was not shown";
    usleep(200000);  // the helper's own child started
    Timer closing;
    if (close_button) {
      EXPECT_TRUE(test::ask_window_to_close(server->display(), window));
    } else {
      kill(pid, SIGTERM);
    }
    const int status = WaitExit(pid, 10000);
    std::printf("closed %u ms after the request\n", closing.Get());
    EXPECT_EQ(status, 0);
    if (status < 0) kill(pid, SIGKILL), WaitExit(pid, 10000);  // the next case needs the lock
    EXPECT_EQ(SavedCell(6), ++runs) << "static.sav not written by this run";
    EXPECT_EQ(running_in_group(helper), 0) << "the helper or its child outlived the game";
    if (running_in_group(helper) > 0) kill(-helper, SIGKILL);
  }
}


// The game window destroyed by another program (xdotool windowclose) is a
// close of the game, full screen or in a window, with or without a window
// manager, and with a save dialog up: the game ends as on the close button,
// and its exit waits for nothing from the window that is gone.
TEST_F(ProgramTest, AWindowDestroyedByAnotherProgramClosesTheGame) {
  int32_t runs = 0;
  for (const DestroyedWindow& c : kDestroyedWindows) {
    SCOPED_TRACE(std::string(c.screen) + (c.manager ? ", openbox" : ", no manager") +
                 (c.dialog ? ", a save dialog up" : ""));
    const size_t said_before = test::read_file(cwd_ + "/stderr.txt").size();
    int status = -1;
    if (!Destroy(c, [this] { return Start(); }, status)) continue;
    EXPECT_EQ(status, 0) << "the game did not close with its window";
    EXPECT_EQ(SavedCell(6), ++runs) << "static.sav not written by this run";
    EXPECT_TRUE(LockIsFree());
    const std::string said = test::read_file(cwd_ + "/stderr.txt").substr(said_before);
    EXPECT_EQ(said.find("X Error of failed request"), std::string::npos) << said;
  }
  EXPECT_EQ(Log(), "");
}

// The same with the game's stdout and stderr where nothing more goes: a pipe
// that is full and never read (a launcher that keeps the output), a pipe
// whose reader has left (`2>&1 | head -n 1`), a terminal whose output is
// stopped (Ctrl-S), a full pipe where /proc cannot open it again (a
// container). What X says of the window that is gone holds nothing up: the
// game closes as before.
TEST_F(ProgramTest, AWindowDestroyedWhileStderrTakesNoMoreClosesTheGame) {
  enum class Out { kFullPipe, kReaderGone, kStoppedTerminal, kFullPipeWithoutProc };
  const struct {
    const char* what;
    Out out;
  } outs[] = {{"a full pipe", Out::kFullPipe},
              {"a pipe whose reader has left", Out::kReaderGone},
              {"a stopped terminal", Out::kStoppedTerminal},
              {"a full pipe, /proc hidden", Out::kFullPipeWithoutProc}};
  int32_t runs = 0;
  for (const auto& o : outs) {
    for (const DestroyedWindow& c : kDestroyedWindows) {
      SCOPED_TRACE(std::string(o.what) + ", " + c.screen + (c.manager ? ", openbox" : ", no manager") +
                   (c.dialog ? ", a save dialog up" : ""));
      int kept = -1, out = -1;
      if (o.out == Out::kStoppedTerminal) {
        ASSERT_TRUE(test::open_pseudo_terminal(kept, out));
        ASSERT_EQ(tcflow(out, TCOOFF), 0);
      } else {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        kept = ends[0], out = ends[1];
        if (o.out == Out::kReaderGone) {
          close(kept);
          kept = -1;
        } else {
          const std::string filled(static_cast<size_t>(fcntl(out, F_GETPIPE_SZ)), 'f');
          ASSERT_EQ(write(out, filled.data(), filled.size()), static_cast<ssize_t>(filled.size()));
        }
      }
      std::string refused;
      int status = -1;
      const bool ran = Destroy(c, [&] {
        return o.out == Out::kFullPipeWithoutProc ? StartWithoutProc(out, refused) : Start(game_, cwd_, out);
      }, status);
      close(out);
      if (kept >= 0) close(kept);
      if (!refused.empty()) GTEST_SKIP() << "no mount namespace here: " << refused;
      if (!ran) continue;
      EXPECT_EQ(status, 0) << "the game did not close with its window";
      EXPECT_EQ(SavedCell(6), ++runs) << "static.sav not written by this run";
      EXPECT_TRUE(LockIsFree());
    }
  }
  EXPECT_EQ(Log(), "");
}

// The game's X connection broken by another program (xkill, as a window
// manager's "force quit" does; the server's end or a dropped ssh -X does the
// same) while stderr takes no more: what is said of the broken connection
// holds nothing up either. The game ends at once, in no crash, and frees
// its lock; a pipe that is read shows why.
TEST_F(ProgramTest, AnXConnectionBrokenWhileStderrTakesNoMoreEndsTheGame) {
  if (test::output_of("command -v xkill").empty()) GTEST_SKIP() << "no xkill";
  const DestroyedWindow with_music{"1280x720x24", false, false, true};
  for (const bool full : {true, false}) {
    for (const DestroyedWindow& c : {kDestroyedWindows[0], kDestroyedWindows[1], with_music}) {
      SCOPED_TRACE(std::string(full ? "a full pipe" : "a pipe that is read") +
                   (c.manager ? ", openbox" : ", no manager") + (c.music ? ", music playing" : ""));
      int ends[2];
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      if (full) {
        const std::string filled(static_cast<size_t>(fcntl(ends[1], F_GETPIPE_SZ)), 'f');
        ASSERT_EQ(write(ends[1], filled.data(), filled.size()), static_cast<ssize_t>(filled.size()));
      } else {
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
      }
      int status = -1;
      const bool ran = Destroy(c, [&] { return Start(game_, cwd_, ends[1]); }, status, "xkill -id ");
      close(ends[1]);
      std::string said;
      char got[4096];
      for (ssize_t n; !full && (n = read(ends[0], got, sizeof got)) > 0;) said.append(got, static_cast<size_t>(n));
      close(ends[0]);
      if (!ran) continue;
      EXPECT_GE(status, 0) << "the game did not end after its X connection broke";
      EXPECT_LT(status, 128) << "the game was ended by signal " << status - 128;
      EXPECT_TRUE(LockIsFree());
      if (!full) {
        EXPECT_NE(said.find("X connection"), std::string::npos) << said;
        // Xlib's own exit ran the destructors under the sound thread.
        EXPECT_EQ(said.find("AddressSanitizer"), std::string::npos) << said;
      }
    }
  }
}

// While the save dialog (the real zenity) is up, under a window manager,
// the game window is repainted where the dialog uncovers it, and the dialog
// belongs to the game window.
TEST_F(ProgramTest, TheGameWindowRepaintsUnderAnOpenSaveDialogThatBelongsToIt) {
  if (test::output_of("command -v zenity").empty()) GTEST_SKIP() << "no zenity";
  StartServer();
  started.push_back(test::spawn("/usr/bin/openbox", {"--sm-disable"}, {}, "", cwd_ + "/openbox.txt"));
  for (Timer t; test::output_of("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") == std::string::npos;) {
    ASSERT_LT(t.Get(), 30000u) << "openbox did not start";
    usleep(50000);
  }
  // A page of stripes on a blue ground.
  Write("script/start.txt",
        ".system\n"
        "local s = Screen();\n"
        "s.Fill(0xFF204080);\n"
        "for (local i = 0; i < 8; ++i) s.FillRect(i * 160, 0, 80, 720, 0xFFE0C040);\n"
        "for (local j = 0; j < 6; ++j) s.FillRect(0, j * 120, 1280, 40, 0xFF40C060);\n"
        "s.Update();\n"
        "::chosen <- SaveDialog(\"export\", \"a.sav\");\n"
        ".end\n.wait 60\n");
  auto page = [](int x, int y) -> uint32_t {
    if (y % 120 < 40) return 0x40C060;
    return x % 160 < 80 ? 0xE0C040 : 0x204080;
  };
  const pid_t pid = Start();
  const std::string window = WindowOf(pid);
  ASSERT_FALSE(window.empty());
  const std::string dialog =
      test::output_of("timeout 30 xdotool search --sync --onlyvisible --name '^export$' | head -1");
  ASSERT_FALSE(dialog.empty()) << "no dialog";
  // xwininfo's place: xdotool's counts a window manager's frame twice.
  auto geometry = [](const std::string& id, int& x, int& y, int& w, int& h) {
    const std::string g = test::output_of("xwininfo -id " + id);
    auto field = [&](const char* name, int& value) {
      const size_t at = g.find(name);
      return at != std::string::npos && std::sscanf(g.c_str() + at + std::strlen(name), "%d", &value) == 1;
    };
    return field("Absolute upper-left X:", x) && field("Absolute upper-left Y:", y) && field("Width:", w) &&
           field("Height:", h);
  };
  int gx = 0, gy = 0, gw = 0, gh = 0, dx = 0, dy = 0, dw = 0, dh = 0;
  ASSERT_TRUE(geometry(window, gx, gy, gw, gh));
  ASSERT_EQ(gw, 1280);
  // Over the middle of the game window, then to the screen's top-left corner.
  test::output_of("xdotool windowmove " + dialog + " " + std::to_string(gx + 300) + " " + std::to_string(gy + 150));
  usleep(500000);
  test::output_of("xdotool windowmove " + dialog + " 0 0");
  usleep(1000000);
  ASSERT_TRUE(geometry(dialog, dx, dy, dw, dh));
  const std::vector<uint8_t> shot = server->Screenshot(1920, 1080);
  ASSERT_EQ(shot.size(), 1920u * 1080u * 3u);
  // Every pixel of the game window outside the dialog and its frame.
  int differ = 0, compared = 0;
  for (int y = 0; y < gh; ++y)
    for (int x = 0; x < gw; ++x) {
      const int sx = gx + x, sy = gy + y;
      if (sx < 0 || sy < 0 || sx >= 1920 || sy >= 1080) continue;
      if (sx < dx + dw + 20 && sy < dy + dh + 20) continue;  // the dialog and its frame
      const uint8_t* p = &shot[(static_cast<size_t>(sy) * 1920 + sx) * 3];
      const uint32_t want = page(x, y);
      ++compared;
      differ += std::abs(p[0] - int(want >> 16)) > 8 || std::abs(p[1] - int(want >> 8 & 0xFF)) > 8 ||
                std::abs(p[2] - int(want & 0xFF)) > 8;
    }
  std::printf("%d of %d pixels differ from the page\n", differ, compared);
  EXPECT_GT(compared, 300000);
  EXPECT_EQ(differ, 0);
  const std::string transient = test::output_of("xprop -id " + dialog + " WM_TRANSIENT_FOR");
  const size_t hash = transient.find("# ");
  EXPECT_TRUE(hash != std::string::npos && std::stoul(transient.substr(hash + 2), nullptr, 16) == std::stoul(window))
      << transient;
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 20000), 0);
}

// The game folder read-only and the XDG folders too: the game plays on,
// saves nothing, and says so once on stderr, naming every folder it tried
// (the error log has nowhere to go either). Root writes anywhere, so the
// program runs in a mount namespace where these folders are read-only.
TEST_F(ProgramTest, WithNowhereToSaveTheGamePlaysOnAndSaysSoOnceOnStderr) {
  const std::string unshare = test::output_of("command -v unshare");
  const std::string map_user = getuid() == 0 ? "" : " --map-root-user";
  if (unshare.empty() || std::system((unshare + map_user + " --mount true 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no mount namespace to make a folder read-only in";
  StartServer();
  std::filesystem::remove(game_ + "/save");  // the fixture's: the game must find none to make
  const std::string home = cwd_ + "/home";
  for (const std::string& folder : {home, home + "/data", home + "/config"}) mkdir(folder.c_str(), 0755);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  Write("script/start.txt", ".var G4 n\n?n = n + 1\n.system\nfile(\"" + cwd_ + "/played\", \"w\");\n.end\n.quit\n");
  std::vector<std::string> args{"--mount", "sh", "-c",
                                "mount --bind -o ro \"$1\" \"$1\" && mount --bind -o ro \"$2\" \"$2\" && exec \"$0\" \"$1\"",
                                TAVI_PROGRAM, game_, home};
  if (!map_user.empty()) args.insert(args.begin(), map_user.substr(1));
  const pid_t pid = test::spawn(unshare, args, {}, "", cwd_ + "/stderr.txt");
  started.push_back(pid);
  EXPECT_EQ(WaitExit(pid, 30000), 0);
  EXPECT_TRUE(std::filesystem::exists(cwd_ + "/played")) << "the story did not run";
  EXPECT_FALSE(std::filesystem::exists(game_ + "/save"));
  EXPECT_FALSE(std::filesystem::exists(game_ + "/ERROR.txt"));
  const std::string errors = test::read_file(cwd_ + "/stderr.txt");
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_NE(errors.find("nowhere to save"), std::string::npos) << errors;
  for (const std::string& folder : {game_ + "/save", home + "/data/TORVA", home + "/config/TORVA", game_ + " "})
    EXPECT_NE(errors.find(folder), std::string::npos) << folder << " not named in: " << errors;
}

// A script that takes memory without end fails like any script error, its
// place in the log and on stderr, and the story goes on to its end, the run
// then ending as a failure: whether
// the failing allocation is a large one or a small one with nothing left,
// and whether the memory goes with the failed call or a global keeps it.
TEST_F(ProgramTest, AScriptOutOfMemoryFailsWithItsPlaceAndTheStoryGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no small limit lets it start";
#endif
  StartServer();
  const char* const scripts[] = {
      "local a = [];\nwhile (true) a.append(\"x\" + a.len());\n",
      "::chain <- null;\nwhile (true) ::chain = {next = ::chain};\n",
  };
  int32_t cell = 0;
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    std::filesystem::remove(game_ + "/ERROR.txt");
    std::filesystem::remove(cwd_ + "/stderr.txt");
    Write("script/start.txt",
          ".var G6 n\n?n = n + 1\n.system\n" + std::string(script) + ".end\n?n = n + 100\n.quit\n");
    // Some 150 MiB above what the game takes: quickly filled.
    EXPECT_EQ(WaitExit(StartLimited(rlim_t{400} << 20), 60000), 1);
    EXPECT_EQ(SavedCell(6), cell += 101);
    const std::string log = Log();
    EXPECT_NE(log.find("error on: start[3] main(2)\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Squat::Call: out of memory\r\n"), std::string::npos) << log;
    // Said once, by the log's lines: the place, then the error.
    EXPECT_EQ(test::read_file(cwd_ + "/stderr.txt"), "tavi: error on: start[3] main(2)\ntavi: Squat::Call: out of memory\n");
  }
}

// A story line far longer than any game writes is refused at compile time
// with its script and line, before it costs memory further on.
TEST_F(ProgramTest, AStoryLineOverOneMebibyteIsACompileErrorWithItsLine) {
  StartServer();
  std::string line;
  for (size_t i = 0; i <= (size_t{1} << 20) / 2; ++i) line += "あ";
  Write("script/start.txt", ".def A 1\n" + line + "\n");
  EXPECT_EQ(WaitExit(Start(), 60000), 1);
  EXPECT_NE(Log().find("compile error: start[2]"), std::string::npos) << Log().substr(0, 300);
  EXPECT_NE(Log().find("行が長すぎる"), std::string::npos) << Log().substr(0, 300);
}

// No device for ALSA on any machine (a configuration that defines none) and
// no sound server: the game plays, the failure is one line of the error
// log, and the terminal gets that line and none of the sound library's own
// messages.
TEST_F(ProgramTest, WithoutASoundCardTheGamePlaysSilentlyWithOneLoggedLine) {
  StartServer();
  test::write_file(cwd_ + "/asound.conf", "");
  setenv("ALSA_CONFIG_PATH", (cwd_ + "/asound.conf").c_str(), 1);
  setenv("PULSE_SERVER", ("unix:" + cwd_ + "/no-sound-server").c_str(), 1);
  unsetenv("SDL_AUDIODRIVER");
  Write("script/start.txt", ".def A 1\n.var G7 n\n?n = A + 4\n");
  const pid_t pid = Start();
  ASSERT_FALSE(WindowOf(pid).empty());
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 20000), 0);
  const std::string errors = test::read_file(cwd_ + "/stderr.txt");
  const std::string log = Log();
  EXPECT_NE(log.find("XSound::Init"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_EQ(errors, "tavi: " + log.substr(18, log.size() - 18 - 2) + "\n");  // "YY/MM/DD hh:mm:ss ", CR LF
}

// Threads that start threads without end fail like plain recursion, with
// "stack overflow" at the script's place, and the story goes on.
TEST_F(ProgramTest, ThreadsNestedWithoutEndAreAStackOverflowAndTheStoryGoesOn) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  Write("script/start.txt",
        ".var G6 n\n?n = n + 1\n.system\n"
        "function G(n) { local t = newthread(G); return t.call(n + 1); }\nG(0);\n"
        ".end\n?n = n + 100\n.quit\n");
  EXPECT_EQ(WaitExit(Start(), 60000), 0);
  EXPECT_EQ(SavedCell(6), 101);
  EXPECT_NE(Log().find("stack overflow"), std::string::npos) << Log();
}

// Whether the process holds a lock (its single-instance lock): the first
// thing a run does once it has its game folder.
bool holds_a_lock(pid_t pid) {
  const std::string locks = test::read_file("/proc/locks");
  return locks.find(" " + std::to_string(pid) + " ") != std::string::npos;
}

// A close signal at any moment of a run, from start-up (once the run has
// taken its lock) to the last moments before the exit (once the persistent
// data is written), ends it in order: status 0, never the signal's default
// action.
TEST_F(ProgramTest, ACloseSignalAtTheEdgesOfARunEndsItInOrder) {
  StartServer();
  Write("script/start.txt", ".wait 60\n");
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("start-up, round " + std::to_string(round));
    const pid_t pid = Start();
    Timer t;
    while (!holds_a_lock(pid) && t.Get() < 20000) usleep(500);
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, 20000), 0);
  }
  Write("script/start.txt", ".quit\n");
  const std::string written = game_ + "/save/static.sav";
  // The signal comes a little later each round, until the program is gone.
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("the end, " + std::to_string(round * 5) + " ms after the data");
    std::filesystem::remove(written);
    const pid_t pid = Start();
    Timer t;
    while (!std::filesystem::exists(written) && t.Get() < 20000) usleep(200);
    usleep(static_cast<useconds_t>(round) * 5000);
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, 20000), 0);
  }
}

// A movie module cut short (a broken download or copy) is named in the log
// with the reason, and the game plays on without movies as without the
// module. The loader itself would fault on such a file.
// Where a module's loaded segments end: a build with debug information
// keeps them in the file's first part, so a cut behind them still loads.
static size_t loaded_bytes(const std::string& module) {
  Elf64_Ehdr header;
  std::memcpy(&header, module.data(), sizeof header);
  size_t end = 0;
  for (size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, module.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD) end = std::max<size_t>(end, segment.p_offset + segment.p_filesz);
  }
  return end;
}

TEST_F(ProgramTest, ACutMovieModuleIsLoggedAndTheStoryPlaysOnWithoutMovies) {
  StartServer();
  const std::string module = test::read_file(TAVI_MOVIE_MODULE_FILE);
  ASSERT_GT(module.size(), 200000u);
  program = game_ + "/tavi";
  std::filesystem::copy_file(TAVI_PROGRAM, program);
  Write("script/start.txt",
        ".var G6 n\n?n = n + 1\n.system\n::Config <- {Movie = 1}\n.end\n"
        ".movie opening.mpg\n?n = n + 100\n.quit\n");
  const std::pair<std::string, const char*> cases[] = {
      {module.substr(0, 4096), "the file is cut short (4096 bytes)"},
      {module.substr(0, loaded_bytes(module) / 2), "the file is cut short"},
      {"", "the file is cut short (0 bytes)"},
      {std::string(4096, 'x'), "invalid ELF header"},  // the loader's own words
  };
  int32_t cell = 0;
  for (const auto& [bytes, reason] : cases) {
    SCOPED_TRACE(reason);
    Write("tavi-movie.so", bytes);
    std::filesystem::remove(game_ + "/ERROR.txt");
    EXPECT_EQ(WaitExit(Start(), 30000), 0);
    EXPECT_EQ(SavedCell(6), cell += 101);
    const std::string log = Log();
    EXPECT_NE(log.find("movie player not loaded: " + game_ + "/tavi-movie.so"), std::string::npos) << log;
    EXPECT_NE(log.find(reason), std::string::npos) << log;
  }
}

// A story that calls itself without end, by script or by subroutine, fails
// at the depth limit like any failing command: logged, and the game closes
// (the rule for a story error) instead of running on in silence.
TEST_F(ProgramTest, AStoryThatCallsItselfWithoutEndClosesWithALoggedError) {
  StartServer();
  const std::pair<const char*, const char*> cases[] = {
      {".call loop\n", "\x83X\x83N\x83\x8A\x83v\x83g\x82\xCC\x8C\xC4\x82\xD1\x8Fo\x82\xB5\x82\xAA"},  // スクリプトの呼び出しが
      {".gosub again\n.sub again\n.gosub again\n.end\n", "\x83T\x83u\x83\x8B\x81[\x83`\x83\x93\x82\xAA"},  // サブルーチンが
  };
  for (const auto& [loop, message] : cases) {
    SCOPED_TRACE(loop);
    std::filesystem::remove(game_ + "/ERROR.txt");
    Write("script/start.txt", ".var G6 n\n?n = 1\n.call loop\n");
    Write("script/loop.txt", std::string("?n = n + 1\n") + loop);
    const int status = WaitExit(Start(), 30000);
    EXPECT_GE(status, 0) << "still running";
    EXPECT_LT(status, 128) << "ended by a signal";
    EXPECT_NE(Log().find(message), std::string::npos) << Log();
    EXPECT_NE(Log().find("\x90[\x82\xB7\x82\xAC\x82\xE9"), std::string::npos) << Log();  // 深すぎる
  }
}

// "static.sav" cut short (a full disk, a copy broken off): the next start
// keeps the cells and the read marks before the cut, and one log line says
// where the file ended and what was lost.
TEST_F(ProgramTest, ACutStaticSavKeepsWhatCameBeforeTheCutAndSaysSo) {
  StartServer();
  Write("script/start.txt",
        ".var G6 n\n?n = 5\n.system\nIsReaded(\"alpha\", 1); IsReaded(\"alpha\", 2); IsReaded(\"beta\", 7);\n.end\n"
        ".quit\n");
  EXPECT_EQ(WaitExit(Start(), 30000), 0);
  const std::string whole = test::read_file(game_ + "/save/static.sav");
  // The runs: alpha 1..2 (14 bytes), beta 7..7 (13 bytes), then the end mark.
  ASSERT_EQ(whole.size(), 8008u + 14 + 13 + 1);
  // The second run asks which marks came back (1: alpha's, 2: beta's).
  Write("script/start.txt",
        ".var G6 n\n.var G7 back\n.system\n"
        "var.back = (IsReaded(\"alpha\", 2) ? 1 : 0) + (IsReaded(\"beta\", 7) ? 2 : 0);\n.end\n.quit\n");
  const struct {
    size_t length;
    int32_t back;
    const char* lost;
  } cases[] = {
      {whole.size() - 1, 3, "any runs after them"},
      {8008 + 14 + 8, 1, "the run of \"beta\" broken off there"},
      {8008 + 14 + 3, 1, "a run broken off inside its name"},
      {8008 + 14, 1, "any runs after them"},
      {8008, 0, "any runs after them"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Write("save/static.sav", whole.substr(0, c.length));
    std::filesystem::remove(game_ + "/ERROR.txt");
    EXPECT_EQ(WaitExit(Start(), 30000), 0);
    EXPECT_EQ(SavedCell(6), 5);
    EXPECT_EQ(SavedCell(7), c.back);
    const std::string log = Log();
    EXPECT_NE(log.find("static.sav: ends early at byte " + std::to_string(c.length)), std::string::npos) << log;
    EXPECT_NE(log.find(c.lost), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

// A save whose script positions were damaged (a flipped bit in a position
// or a return address) is refused: LoadState gives false with one log line,
// the running story and its cells stay as they were, and the game plays on.
// The first run saves inside a subroutine of a called script; the second
// loads damaged copies of that save.
TEST_F(ProgramTest, DamagedSavePositionsAreRefusedAndTheStoryPlaysOn) {
  StartServer();
  Write("script/start.txt",
        ".var G5 phase\n.var G6 n\n.var G7 failed\n.var L0 local\n?local = 3\n.call saver if phase == 0\n"
        "?local = 7\n.system\n"
        "for (local i = 0; i < 6; ++i) if (!LoadState(file(\"d\" + i + \".sav\", \"rb\"))) var.failed = var.failed + 1;\n"
        ".end\n?n = local\n.quit\n");
  Write("script/saver.txt",
        ".gosub s\n?phase = 1\n.quit\n.sub s\n.system\nlocal f = file(\"state.sav\", \"wb\"); SaveState(f);\n.end\n.end\n");
  ASSERT_EQ(WaitExit(Start(), 30000), 0);
  ASSERT_EQ(SavedCell(5), 1);
  const std::string good = test::read_file(game_ + "/state.sav");
  // After the cells: the count 2, "start" past its call, then "saver" at its
  // block with one return address.
  const size_t start_pc = 8008 + 4 + 6, saver_pc = start_pc + 8 + 6, saver_return = saver_pc + 8;
  ASSERT_EQ(good.substr(start_pc - 6, 6), "\5start");
  ASSERT_EQ(good.substr(saver_pc - 6, 6), "\5saver");
  ASSERT_EQ(good.substr(saver_return - 4, 8), test::le32(1) + test::le32(1));
  const auto with = [&](size_t at, uint32_t value) {
    return good.substr(0, at) + test::le32(value) + good.substr(at + 4);
  };
  const auto at = [&](size_t offset) { return load_le32(good.data() + offset); };
  const std::string damaged[] = {
      with(start_pc, at(start_pc) + 1),   // inside the next instruction
      with(start_pc, 0x10000),            // past the end
      with(saver_pc, at(saver_pc) + 1),   // inside the block's instruction
      with(saver_pc, at(saver_pc) ^ 0x8000),
      with(saver_return, 2),              // inside ".quit"
      with(8004, 0),                      // the second tag (refused before too)
  };
  for (size_t i = 0; i < std::size(damaged); ++i) Write("d" + std::to_string(i) + ".sav", damaged[i]);
  EXPECT_EQ(WaitExit(Start(), 30000), 0);
  EXPECT_EQ(SavedCell(7), 6) << "loads that did not fail";
  EXPECT_EQ(SavedCell(6), 7) << "the story did not go on from where it stood";
  // Each refusal is one line of damaged save data ("セーブデータが壊れている",
  // or "無効なセーブデータ" for the tag); a log may count repeated lines.
  const std::string log = Log();
  EXPECT_FALSE(log.empty());
  for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_NE(log.substr(start, end - start).find("セーブデータ"), std::string::npos) << log;
}

}  // namespace
