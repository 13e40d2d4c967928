// The program over save folders a player's machine can hold: a file-size
// limit met while the game saves, files a script cannot write, a FIFO where
// a save file belongs, byte code that loads cleanly and then misbehaves, and
// read marks past a million positions. Each game is run by the real program without a display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/codepage.h"
#include "tests/app/game_folder_test.h"
#include "tests/support/minimal_game.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The minimal Squirrel side and a trace the test reads (a line is whole once
// it is there).
const std::string kBoot = std::string(test::kMinimalBoot) + test::kTraceFunction;

class OddSaveFolders : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    Write("system/boot.nut", kBoot);
  }

  // The program on the game; file_limit > 0 puts a file-size limit on it,
  // as `ulimit -f` does.
  pid_t Start(rlim_t file_limit = 0) {
    std::vector<std::string> env = Env();
    if (file_limit == 0) return test::spawn(TAVI_PROGRAM, {game_}, env, "", cwd_ + "/stderr.txt");
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('=') + 1);
      bool replaced = false;
      for (const std::string& x : env) replaced = replaced || x.rfind(name, 0) == 0;
      if (!replaced) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = TAVI_PROGRAM;
    char* argv[] = {program.data(), game_.data(), nullptr};
    const std::string errors = cwd_ + "/stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
      const rlimit limit{file_limit, file_limit};
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || fd < 0 || dup2(fd, 2) < 0) _exit(126);
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    return pid;
  }

  // The exit status; a program that does not end is killed and counts as -1.
  // A pid of -1 (a start that failed) must reach neither kill nor a wait.
  static int Finish(pid_t pid) { return test::finish(pid); }

  // Waits for the game to trace line; false when it has not within a minute.
  bool WaitForTrace(const std::string& line) const { return test::wait_for_line(game_ + "/trace.txt", line); }

  void Reset() {
    fs::remove(game_ + "/ERROR.txt");
    fs::remove(game_ + "/trace.txt");
    fs::remove(cwd_ + "/stderr.txt");
  }

};

// Past the limit a write fails as one to a full disk does: the game's own
// save reports it and plays on, static.sav is kept whole unless the new one
// fits, and the program ends by itself.
TEST_F(OddSaveFolders, AFileSizeLimitFailsTheSaveNotTheGame) {
  Write("script/story.txt",
        ".system\n"
        "IsReaded(\"late\", 7);\n"
        "Trace(\"before\");\n"
        "try {\n"
        "  local f = file(SavePath(\"slot.dat.new\"), \"wb\");\n"
        "  for (local i = 0; i < 20000; i++) f.writen(65, 'c');\n"
        "  if (f.flush() != 1) throw \"io error\";\n"
        "  f = null;\n"
        "  rename(SavePath(\"slot.dat.new\"), SavePath(\"slot.dat\"));\n"
        "  Trace(\"saved\");\n"
        "} catch (e) {\n"
        "  Trace(\"save failed: \" + e);\n"
        "  remove(SavePath(\"slot.dat.new\"));\n"
        "}\n"
        "Trace(\"after\");\n"
        ".end\n"
        ".quit\n");
  const std::string old_static = test::static_sav(test::read_run("old", 1, 1));
  const std::string new_static = test::static_sav(test::read_run("late", 7, 7) + test::read_run("old", 1, 1));
  const struct {
    rlim_t limit;
    bool static_fits;
  } cases[] = {{1024, false}, {4096, false}, {8192, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    Reset();
    Write("save/static.sav", old_static);
    Write("save/slot.dat", "old slot");
    const int status = Finish(Start(c.limit));
    // A lost static.sav is a failed run; one that fits ends as usual.
    EXPECT_EQ(status, c.static_fits ? 0 : 1);
    EXPECT_EQ(Read("trace.txt"), "before\nsave failed: io error\nafter\n");
    EXPECT_EQ(Read("save/slot.dat"), "old slot");
    EXPECT_FALSE(fs::exists(game_ + "/save/slot.dat.new"));
    EXPECT_EQ(Read("save/static.sav"), c.static_fits ? new_static : old_static);
    // The script's save is logged with why, as the engine's own is.
    std::vector<std::string> logged = {game_ + "/save/slot.dat.new: cannot write: File too large"};
    if (!c.static_fits)
      logged.insert(logged.end(), {"FIO error: static.sav",
                                   game_ + "/save/static.sav: not saved: the read marks and global cells of "
                                           "this run are lost"});
    EXPECT_EQ(Logged(), logged);
    for (const auto& entry : fs::directory_iterator(game_ + "/save"))
      EXPECT_TRUE(entry.path().filename() == "static.sav" || entry.path().filename() == "slot.dat") << entry.path();
  }
}

// A file a script cannot create, replace or remove is logged with its path
// and why, and the script sees what it always saw; a file probed for that is
// not there (a first start has no config.sav) logs nothing.
TEST_F(OddSaveFolders, AFileAScriptCannotWriteIsLoggedWithWhy) {
  const std::string save = game_ + "/save/";
  // Each step traces what the script saw: "done" or the error.
  const auto step = [](const std::string& code) {
    return "try { " + code + "; Trace(\"done\"); } catch (e) { Trace(e); }\n";
  };
  const auto folder = [&](const std::string& name) { fs::create_directories(save + name + "/taken"); };
  const struct {
    const char* name;
    std::function<void()> prepare;
    std::string code;
    const char* trace;
    std::vector<std::string> logged;
  } cases[] = {
      {"a first start",
       [] {},
       step("file(SavePath(\"config.sav\"), \"rb\")") + step("file(SavePath(\"config.sav\"), \"r+b\")") +
           step("remove(SavePath(\"config.sav\"))"),
       "cannot open file\ncannot open file\nremove() failed\n",
       {}},
      {"a folder where a file is made",
       [&] { folder("slot.dat"), folder("log.txt"); },
       step("file(SavePath(\"slot.dat\"), \"wb\")") + step("file(SavePath(\"log.txt\"), \"ab\")"),
       "cannot open file\ncannot open file\n",
       {save + "slot.dat: cannot open for writing: Is a directory",
        save + "log.txt: cannot open for writing: Is a directory"}},
      {"a FIFO nobody reads",
       [&] { mkfifo((save + "pipe").c_str(), 0644); },
       step("file(SavePath(\"pipe\"), \"wb\")"),
       "cannot open file\n",
       {save + "pipe: cannot open for writing: No such device or address"}},
      {"a folder where a file is renamed to",
       [&] { folder("slot.dat"), test::write_file(save + "slot.new", "new"); },
       step("rename(SavePath(\"slot.new\"), SavePath(\"slot.dat\"))"),
       "rename() failed\n",
       {save + "slot.new: cannot rename to " + save + "slot.dat: Is a directory"}},
      // A full disk: what the buffer holds fails at the flush, and again at
      // the close; one line. Unflushed, it fails at the close alone.
      {"a full disk, flushed",
       [] {},
       step("local f = file(\"/dev/full\", \"wb\"); f.writen(65, 'c'); if (f.flush() != 1) throw \"io error\""),
       "io error\n",
       {"/dev/full: cannot write: No space left on device"}},
      {"a full disk, closed",
       [] {},
       step("local f = file(\"/dev/full\", \"wb\"); f.writen(65, 'c'); f = null"),
       "done\n",
       {"/dev/full: cannot write: No space left on device"}},
      {"a folder that is not empty",
       [&] { folder("slot.dat"); },
       step("remove(SavePath(\"slot.dat\"))"),
       "remove() failed\n",
       {save + "slot.dat: cannot remove: Directory not empty"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    fs::remove_all(save);
    fs::create_directories(save);
    c.prepare();
    Write("script/story.txt", ".system\n" + c.code + ".end\n.quit\n");
    EXPECT_EQ(Finish(Start()), 0);
    EXPECT_EQ(Read("trace.txt"), c.trace);
    EXPECT_EQ(Logged(), c.logged);
  }
}

// Opening a FIFO waits for a writer, for ever: a save file that is not a
// regular file is refused at once and start-up goes on, and a close request
// ends the game as it does any other.
TEST_F(OddSaveFolders, AFifoForASaveFileIsRefusedAndTheGameStillCloses) {
  Write("system/boot.nut", std::string(kBoot) +
                               "try { file(SavePath(\"config.sav\"), \"rb\"); Trace(\"config read\"); }\n"
                               "catch (e) { Trace(\"config.sav: \" + e); }\n");
  Write("script/story.txt",
        ".system\n"
        "Trace(\"started \" + IsReaded(\"s\", 1));\n"
        "while (!InRestore()) wait(100);\n"
        ".end\n"
        ".quit\n");
  const struct {
    const char* fifo;
    const char* trace;
    std::vector<std::string> logged;
  } cases[] = {
      {"static.sav", "config.sav: cannot open file\nstarted false\n", {"FIO error: static.sav (not a regular file)"}},
      {"config.sav", "config.sav: cannot open file (not a regular file)\nstarted false\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fifo);
    Reset();
    fs::remove(game_ + "/save/static.sav");
    fs::remove(game_ + "/save/config.sav");
    const std::string fifo = game_ + "/save/" + c.fifo;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    const bool started = WaitForTrace("started false");
    kill(pid, SIGTERM);
    EXPECT_TRUE(started) << "start-up held by the FIFO";
    EXPECT_EQ(Finish(pid), 0) << "SIGTERM did not end the game";
    EXPECT_EQ(Read("trace.txt"), c.trace);
    EXPECT_EQ(Logged(), c.logged);
  }
}

// An ERROR.txt that is a FIFO: the log's lines still reach stderr, the FIFO
// is left as it is, and the game plays to its end.
TEST_F(OddSaveFolders, AnErrorLogThatIsAFifoHoldsNothingUp) {
  Reset();
  Write("script/story.txt",
        ".system\n"
        "local x = no_such_name;\n"
        ".end\n"
        ".system\n"
        "Trace(\"after\");\n"
        ".end\n"
        ".quit\n");
  const std::string log = game_ + "/ERROR.txt";
  ASSERT_EQ(mkfifo(log.c_str(), 0644), 0);
  const int status = Finish(Start());
  EXPECT_GE(status, 0) << "held by the FIFO";
  EXPECT_EQ(Read("trace.txt"), "after\n");
  const std::string errors = test::read_file(cwd_ + "/stderr.txt");
  EXPECT_NE(errors.find("tavi: error on: story[1] main(1)\n"), std::string::npos) << errors;
  struct stat st{};
  ASSERT_EQ(lstat(log.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  fs::remove(log);
}

// A compiled closure the reader accepts whose foreach starts its iterator
// far below zero (the fuzz corpus holds the two files): an error in the
// log, and the game goes on to its next block.
TEST_F(OddSaveFolders, LoadedByteCodeThatIteratesBeforeItsContainerIsAScriptError) {
  const std::string corpus = std::string(TAVI_SOURCE_DIR) + "/fuzz/squirrel/corpus/squirrel_readclosure/";
  for (const char* name : {"foreach-negative-array", "foreach-negative-string"}) {
    SCOPED_TRACE(name);
    Reset();
    const std::string bytes = test::read_file(corpus + name);
    ASSERT_FALSE(bytes.empty());
    Write("input.cnut", bytes);
    Write("script/story.txt",
          ".system\n"
          "dofile(\"input.cnut\");\n"
          ".end\n"
          ".system\n"
          "Trace(\"after\");\n"
          ".end\n"
          ".quit\n");
    const int status = Finish(Start());
    EXPECT_GE(status, 0);
    EXPECT_LT(status, 128) << "ended by a signal";
    EXPECT_EQ(Read("trace.txt"), "after\n");
    EXPECT_EQ(Logged(), (std::vector<std::string>{"error on: input main(1)", "error on: story[1] main(1)",
                                                  "Squat::Call: foreach iterator out of range (-268435456)"}));
  }
}

// A save holds places in the compiled story. A line added above the saved
// page moves the code under it: the load is refused with one line naming
// the script, and the story goes on from where it stood; a line added below
// the page loads as before.
TEST_F(OddSaveFolders, ASaveMadeBeforeTheScriptChangedAboveItsPageSaysSo) {
  const std::string page = "「一」\n.system\nSaveState(file(\"slot.sav\", \"wb\"));\nTrace(\"saved\");\n.end\n";
  Write("script/story.txt", utf8_to_cp932(page + ".quit\n"));
  ASSERT_EQ(Finish(Start()), 0);
  ASSERT_EQ(Read("trace.txt"), "saved\n");
  const std::string slot = Read("slot.sav");
  Write("script/start.txt",
        ".system boot.nut\n.system\nTrace(LoadState(file(\"slot.sav\", \"rb\")) ? \"loaded\" : \"refused\");\n.end\n"
        ".load story\n");
  const struct {
    std::string story;
    std::string trace;
    std::vector<std::string> logged;
  } cases[] = {
      {"「ここから」\n" + page + ".quit\n",
       "refused\nsaved\n",
       {"story: セーブデータが壊れている: its saved place no longer fits the script as it is now (the script changed "
        "since the save, or the save is damaged)"}},
      {page + "「二」\n.quit\n", "loaded\nsaved\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.story);
    Reset();
    Write("slot.sav", slot);
    Write("script/story.txt", utf8_to_cp932(c.story));
    EXPECT_EQ(Finish(Start()), 0);
    EXPECT_EQ(Read("trace.txt"), c.trace);
    EXPECT_EQ(Logged(), c.logged);
  }
}

// What the game wrote the next start reads: one run joined in memory past a
// million positions, and the other script's marks beside it.
TEST_F(OddSaveFolders, ReadMarksTheGameWroteComeBackAtTheNextStart) {
  Write("script/story.txt",
        ".system\n"
        "for (local i = 0; i <= 1000000; i++) IsReaded(\"a\", i);\n"
        "IsReaded(\"b\", 5);\n"
        ".end\n"
        ".quit\n");
  EXPECT_EQ(Finish(Start()), 0);
  EXPECT_EQ(Read("save/static.sav"), test::static_sav(test::read_run("a", 0, 1000000) + test::read_run("b", 5, 5)));
  Write("script/story.txt",
        ".system\n"
        "Trace(IsReaded(\"b\", 5) + \" \" + IsReaded(\"a\", 1000000) + \" \" + IsReaded(\"a\", 1000001));\n"
        ".end\n"
        ".quit\n");
  EXPECT_EQ(Finish(Start()), 0);
  EXPECT_EQ(Read("trace.txt"), "true true false\n");
  EXPECT_EQ(Logged(), std::vector<std::string>{});
}

}  // namespace
