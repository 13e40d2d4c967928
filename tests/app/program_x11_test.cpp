// The program itself ("tavi GAME_FOLDER") under Xvfb: its window, the single
// instance, archives, a small story that uses every wired unit, the
// persistent data across runs, errors in the story, a reset's title,
// SIGTERM, a close during a save dialog that hangs, nowhere to save, a
// script out of memory, a missing display, no session bus, an outsized
// story line and a machine without a sound card.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/timer.h"
#include "platform/instance_lock.h"
#include "foundation/little_endian.h"
#include "tests/support/close_request.h"
#include "tests/support/process.h"
#include "tests/support/ogg_fixture.h"
#include "tests/support/png_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

extern char** environ;

namespace {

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
    // The save folder is the game's own; the XDG folders must not be the
    // user's in case it is not writable.
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) setenv(variable, cwd.c_str(), 1);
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
  pid_t Start() { return Start(game, cwd); }
  // The program with the game folder as written on a command line, started
  // in the folder `from`.
  pid_t Start(std::string folder, const std::string& from) {
    std::string program = TAVI_PROGRAM;
    std::vector<char*> argv{program.data(), folder.data(), nullptr};
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, from.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, (cwd + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    started.push_back(pid);
    return pid;
  }
  // The program on the game folder with its address space limited to bytes,
  // as under "ulimit -v".
  pid_t StartLimited(rlim_t bytes) {
    std::string program = TAVI_PROGRAM;
    std::string folder = game;
    const std::string errors = cwd + "/stderr.txt";
    std::vector<char*> argv{program.data(), folder.data(), nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
      const rlimit limit{bytes, bytes};
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd < 0 || dup2(fd, 2) < 0 || chdir(cwd.c_str()) != 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
      execve(program.c_str(), argv.data(), environ);
      _exit(127);
    }
    EXPECT_GT(pid, 0);
    started.push_back(pid);
    return pid;
  }
  // The exit status, or -1 when the program has not ended within ms.
  int WaitExit(pid_t pid, uint32_t ms) { return test::wait_exit(pid, ms); }
  std::string WindowOf(pid_t pid) {
    return test::output_of("timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(pid) + " | head -1");
  }
  void Write(const std::string& name, const std::string& bytes) { test::write_file(game + "/" + name, bytes); }
  std::string Log() { return test::read_file(game + "/ERROR.txt"); }
  // The story writes a file when it has reached the point under test.
  bool WaitForFile(const std::string& name) {
    for (Timer t; t.Get() < 30000; usleep(20000))
      if (std::filesystem::exists(game + "/" + name)) return true;
    return false;
  }
  bool LockIsFree() {
    InstanceLock lock;
    std::string error;
    return lock.Acquire("TAVIRO_SYSTEM", game + "/", error) == InstanceLock::Result::kAcquired;
  }
  // A global cell as the last shutdown wrote it; nullopt without the file.
  std::optional<int32_t> SavedCell(uint32_t cell) {
    const std::string file = test::read_file(game + "/save/static.sav");
    if (file.size() < 8009 || file.compare(0, 4, "TAVI") != 0 || file.compare(8004, 4, "TAVI") != 0) return std::nullopt;
    return static_cast<int32_t>(load_le32(file.data() + 4 + 4 * cell));
  }

  std::string cwd, game;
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
  EXPECT_EQ(test::read_file(cwd + "/stderr.txt"), "tavi: a copy of this game is already running\n");
  // Another game is not this one: it plays alongside.
  const std::string other = cwd + "/other";
  mkdir(other.c_str(), 0755);
  mkdir((other + "/script").c_str(), 0755);
  test::write_file(other + "/script/start.txt", ".quit\n");
  EXPECT_EQ(WaitExit(Start(other, cwd), 20000), 0);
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
  EXPECT_EQ(test::read_file(cwd + "/stderr.txt"),
            "tavi: run error: start[3]: \xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC"
            "\xE3\x80\x8Cmissing\xE3\x80\x8D; see " + game + "/ERROR.txt\n");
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
  setenv("SDL_DISKAUDIOFILE", (cwd + "/sound.raw").c_str(), 1);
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
  mkdir((game + "/image").c_str(), 0755);
  mkdir((game + "/image/back").c_str(), 0755);
  mkdir((game + "/sound").c_str(), 0755);
  mkdir((game + "/sound/bgm").c_str(), 0755);
  const std::string red_row = std::string("\xFF\x00\x00\xFF", 4) + std::string("\xFF\x00\x00\xFF", 4);
  Write("image/back/bg.png", test::make_png(2, 8, 6, {red_row, red_row}));
  test::OggSpec tone;
  Write("sound/bgm/title.ogg", test::make_ogg(tone));

  EXPECT_EQ(WaitExit(Start(), 60000), 0);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(SavedCell(3), 41);
  const std::string heard = test::read_file(cwd + "/sound.raw");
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
  const std::string err = test::read_file(cwd + "/stderr.txt");
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(LockIsFree());
}

// Without a session bus the program starts none: libdbus would run the
// dbus-launch found first on the PATH, here one that leaves a mark.
TEST_F(ProgramTest, WithoutASessionBusNoneIsLaunched) {
  StartServer();
  unsetenv("DBUS_SESSION_BUS_ADDRESS");  // and no socket in the runtime folder
  const std::string bin = cwd + "/bin";
  mkdir(bin.c_str(), 0755);
  test::write_file(bin + "/dbus-launch", "#!/bin/sh\ntouch '" + cwd + "/launched'\nexit 1\n");
  chmod((bin + "/dbus-launch").c_str(), 0755);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (bin + ":" + path).c_str(), 1);
  Write("script/start.txt", ".quit\n");
  const int status = WaitExit(Start(), 30000);
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(std::filesystem::exists(cwd + "/launched"));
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
      {"game", cwd}, {"game/", cwd}, {"./game", cwd}, {".", game}, {"..", game + "/script"}};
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
  const std::string temp = cwd + "/temp";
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
    std::filesystem::remove(game + "/ERROR.txt");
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
  mkdir((game + "/save").c_str(), 0755);
  const std::pair<const char*, bool> files[] = {
      {"static.sav.Ab3xZ9", false}, {"static.sav.000000", false}, {"static.sav.bak", true},
      {"static.sav.Ab3xZ90", true}, {"static.sav.Ab3-Z9", true},  {"other.sav.Ab3xZ9", true},
  };
  for (const auto& [name, kept] : files) Write(std::string("save/") + name, "TAVI");
  EXPECT_EQ(WaitExit(Start(), 30000), 0);
  for (const auto& [name, kept] : files)
    EXPECT_EQ(std::filesystem::exists(game + "/save/" + name), kept) << name;
  EXPECT_TRUE(std::filesystem::exists(game + "/save/static.sav"));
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
      std::filesystem::remove(game + "/waiting");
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

// A script that never returns still ends on a close, by a signal or by the
// window's close button: the script fails with a logged error and the game
// shuts down as on any close.
TEST_F(ProgramTest, AScriptThatNeverReturnsEndsOnAClose) {
  StartServer();
  Write("script/start.txt",
        ".var G6 n\n?n = n + 1\n.system\nfile(\"looping\", \"w\");\nwhile (true) {}\n.end\n?n = 100\n");
  int32_t runs = 0;
  for (const bool close_button : {false, true}) {
    SCOPED_TRACE(close_button ? "close button" : "SIGTERM");
    std::filesystem::remove(game + "/looping");
    std::filesystem::remove(game + "/ERROR.txt");
    const pid_t pid = Start();
    const std::string window = WindowOf(pid);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitForFile("looping"));
    if (close_button) {
      EXPECT_TRUE(test::ask_window_to_close(server->display(), window));
    }
    else kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, 10000), 0);
    EXPECT_EQ(SavedCell(6), ++runs);
    EXPECT_NE(Log().find("the script was interrupted"), std::string::npos) << Log();
  }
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
  mkdir((cwd + "/bin").c_str(), 0755);
  // A helper that hangs, deaf to SIGTERM, as is the child it waits for.
  test::write_file(cwd + "/bin/zenity", "#!/bin/sh\ntrap '' TERM\necho $$ >" + cwd + "/helper.pid\nsleep 60\n");
  chmod((cwd + "/bin/zenity").c_str(), 0755);
  setenv("PATH", (cwd + "/bin:" + std::getenv("PATH")).c_str(), 1);
  Write("script/start.txt",
        ".var G6 n\n?n = n + 1\n.system\n"
        "::chosen <- SaveDialog(\"export\", \"a.sav\");\n"
        ".end\n.wait 60\n?n = 100\n");
  int32_t runs = 0;
  for (const bool close_button : {false, true}) {
    SCOPED_TRACE(close_button ? "close button" : "SIGTERM");
    std::filesystem::remove(cwd + "/helper.pid");
    const pid_t pid = Start();
    const std::string window = WindowOf(pid);
    ASSERT_FALSE(window.empty());
    for (Timer t; t.Get() < 30000 && test::read_file(cwd + "/helper.pid").empty();) usleep(20000);
    const pid_t helper = std::atoi(test::read_file(cwd + "/helper.pid").c_str());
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
  const std::string home = cwd + "/home";
  for (const std::string& folder : {home, home + "/data", home + "/config"}) mkdir(folder.c_str(), 0755);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  Write("script/start.txt", ".var G4 n\n?n = n + 1\n.system\nfile(\"" + cwd + "/played\", \"w\");\n.end\n.quit\n");
  std::vector<std::string> args{"--mount", "sh", "-c",
                                "mount --bind -o ro \"$1\" \"$1\" && mount --bind -o ro \"$2\" \"$2\" && exec \"$0\" \"$1\"",
                                TAVI_PROGRAM, game, home};
  if (!map_user.empty()) args.insert(args.begin(), map_user.substr(1));
  const pid_t pid = test::spawn(unshare, args, {}, "", cwd + "/stderr.txt");
  started.push_back(pid);
  EXPECT_EQ(WaitExit(pid, 30000), 0);
  EXPECT_TRUE(std::filesystem::exists(cwd + "/played")) << "the story did not run";
  EXPECT_FALSE(std::filesystem::exists(game + "/save"));
  EXPECT_FALSE(std::filesystem::exists(game + "/ERROR.txt"));
  const std::string errors = test::read_file(cwd + "/stderr.txt");
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_NE(errors.find("nowhere to save"), std::string::npos) << errors;
  for (const std::string& folder : {game + "/save", home + "/data/TORVA", home + "/config/TORVA", game + " "})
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
    std::filesystem::remove(game + "/ERROR.txt");
    std::filesystem::remove(cwd + "/stderr.txt");
    Write("script/start.txt",
          ".var G6 n\n?n = n + 1\n.system\n" + std::string(script) + ".end\n?n = n + 100\n.quit\n");
    // Some 150 MiB above what the game takes: quickly filled.
    EXPECT_EQ(WaitExit(StartLimited(rlim_t{400} << 20), 60000), 1);
    EXPECT_EQ(SavedCell(6), cell += 101);
    const std::string log = Log();
    EXPECT_NE(log.find("error on: start[3] main(2)\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Squat::Call: out of memory\r\n"), std::string::npos) << log;
    EXPECT_EQ(test::read_file(cwd + "/stderr.txt"), "tavi: out of memory at start[3] main(2)\n");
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
// log, and the terminal gets none of the sound library's own messages.
TEST_F(ProgramTest, WithoutASoundCardTheGamePlaysSilentlyWithOneLoggedLine) {
  StartServer();
  test::write_file(cwd + "/asound.conf", "");
  setenv("ALSA_CONFIG_PATH", (cwd + "/asound.conf").c_str(), 1);
  setenv("PULSE_SERVER", ("unix:" + cwd + "/no-sound-server").c_str(), 1);
  unsetenv("SDL_AUDIODRIVER");
  Write("script/start.txt", ".def A 1\n.var G7 n\n?n = A + 4\n");
  const pid_t pid = Start();
  ASSERT_FALSE(WindowOf(pid).empty());
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, 20000), 0);
  const std::string errors = test::read_file(cwd + "/stderr.txt");
  EXPECT_EQ(errors.find("ALSA"), std::string::npos) << errors;
  const std::string log = Log();
  EXPECT_NE(log.find("XSound::Init"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

}  // namespace
