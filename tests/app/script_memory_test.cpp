// The scripts' memory bound on the real program: a recursion that lengthens
// a string at each level ends as "out of memory" with the process never far
// past the bound, and the game ends as a failed one with static.sav written.
// The peak is the child's own (wait4), set beside that of the same game
// that only quits; a child that grows far past it is ended, so the test
// fails without filling the machine.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/codepage.h"
#include "tests/app/game_folder_test.h"
#include "tests/support/minimal_game.h"
#include "tests/support/png_fixture.h"
#include "tests/support/process.h"

namespace {

constexpr int64_t kMiB = 1024 * 1024;

// The resident size of a live child in bytes; 0 when it has gone.
int64_t resident(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
  std::fclose(f);
  return int64_t(kb) * 1024;
}

struct Played {
  int status = -1;
  int64_t peak = 0;  // bytes
};

class ScriptMemoryTest : public GameFolderTest {
protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    Write("system/boot.nut", test::kMinimalBoot);
  }

  // Runs the game until it ends; past ceiling bytes resident it is killed.
  Played Play(const std::string& story, const std::string& bound_mib, int64_t ceiling) {
    Write("script/story.txt", story);
    std::filesystem::remove(game_ + "/save/static.sav");
    std::vector<std::string> env = Env();
    env.push_back("TAVI_SCRIPT_MEMORY=" + bound_mib);
    const pid_t pid = test::spawn(TAVI_PROGRAM, {game_}, env, "", cwd_ + "/stderr.txt");
    Played run;
    if (pid <= 0) return run;
    for (int polls = 0; polls < 120 * 50; ++polls) {
      int status = 0;
      rusage usage{};
      if (wait4(pid, &status, WNOHANG, &usage) == pid) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.peak = int64_t(usage.ru_maxrss) * 1024;
        return run;
      }
      if (resident(pid) > ceiling) break;
      usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    run.peak = ceiling;
    return run;
  }
};

TEST_F(ScriptMemoryTest, ARunawayRecursionStopsNearTheBound) {
  const int64_t bound = 128 * kMiB;
  const Played idle = Play("; x\n.quit\n", "128", int64_t(4096) * kMiB);
  ASSERT_EQ(idle.status, 0);
  // The sanitizers' own bookkeeping grows with what is allocated: half the
  // bound again covers it; without the bound the child passes 1 GiB more.
  const int64_t ceiling = idle.peak + 1024 * kMiB;
  const Played runaway =
      Play("; x\n.system\nfunction title(t) { title(\"Night Train - \" + t); }\ntitle(\"\");\n.end\n.quit\n", "128",
           ceiling);
  EXPECT_EQ(runaway.status, 1);
  EXPECT_LT(runaway.peak - idle.peak, bound + bound / 2 + 64 * kMiB)
      << "peak " << runaway.peak / kMiB << " MiB, idle " << idle.peak / kMiB << " MiB";
  const std::string log = cp932_to_utf8(Read("ERROR.txt"));
  EXPECT_NE(log.find("error on: story[2] title(1)"), std::string::npos) << log;
  EXPECT_NE(log.find("of their bound of 128 MiB"), std::string::npos) << log;
  EXPECT_NE(log.find("Squat::Call: out of memory"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(game_ + "/save/static.sav"));
}

// Runaways the bound must hold besides the VM's own blocks, and a runaway
// met after the game swallowed an earlier "out of memory" in the same call:
// each ends near the bound, named with its place and the bound.
TEST_F(ScriptMemoryTest, EveryRunawayStopsNearTheBoundAndIsNamed) {
  const int64_t bound = 64 * kMiB;
  const Played idle = Play("; x\n.quit\n", "64", int64_t(4096) * kMiB);
  ASSERT_EQ(idle.status, 0);
  const int64_t ceiling = idle.peak + 1024 * kMiB;
  struct Case {
    const char* what;
    const char* code;  // the .system block's lines
    const char* place;
  } const cases[] = {
      {"compiled patterns", "local p = \"a\"; while (p.len() < 100000) p += p;\n"
                            "local a = []; while (true) a.append(regexp(p));\n", "error on: story[2] main(2)"},
      {"a recursion after a swallowed one",
       "function deep(n) { return deep(n + 1) + 1; }\n"
       "::hog <- [];\n"
       "try { while (true) hog.append(array(1000, 0)); } catch (e) {}\n"
       "try { local i = 0; while (true) hog.append(\"s\" + i++); } catch (e) {}\n"
       "try { while (true) hog.append({}); } catch (e) {}\n"
       "deep(0);\n", "error on: story[2] deep(1)"},
      // Pixels are the engine's, not the VM's blocks: counted all the same.
      {"sprites", "::keep <- [];\nwhile (true) keep.append(Sprite(1024, 1024));\n", "error on: story[2] main(2)"},
      {"sprites made by Create",
       "::keep <- [];\nwhile (true) { local s = Sprite(); s.Create(1024, 1024); keep.append(s); }\n",
       "error on: story[2] main(2)"},
      {"copies of a sprite", "local s = Sprite(1024, 1024); ::keep <- [];\nwhile (true) keep.append(Sprite(s));\n",
       "error on: story[2] main(2)"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(game_ + "/ERROR.txt");
    const Played runaway = Play(std::string("; x\n.system\n") + c.code + ".end\n.quit\n", "64", ceiling);
    const std::string log = cp932_to_utf8(Read("ERROR.txt"));
    EXPECT_EQ(runaway.status, 1) << c.what;
    EXPECT_LT(runaway.peak - idle.peak, bound + bound / 2 + 64 * kMiB)
        << c.what << ": peak " << runaway.peak / kMiB << " MiB, idle " << idle.peak / kMiB << " MiB";
    EXPECT_NE(log.find(c.place), std::string::npos) << c.what << "\n" << log;
    EXPECT_NE(log.find("of their bound of 64 MiB"), std::string::npos) << c.what << "\n" << log;
    EXPECT_TRUE(std::filesystem::exists(game_ + "/save/static.sav")) << c.what;
  }
}

// A .system block that cannot even be compiled, the scripts' memory full
// after they swallowed their own "out of memory", ends the run as failed with
// its story line and the bound, at the least bound too.
TEST_F(ScriptMemoryTest, ABlockThatCannotBeCompiledAtTheBoundSaysTheBound) {
  std::string block;
  for (int i = 0; i < 3000; ++i) block += "local v" + std::to_string(i) + " = \"" + std::string(200, 'y') + "\";\n";
  const Played run = Play(
      "; x\n.system\n::hog <- [];\n"
      "try { while (true) hog.append(array(1000, 0)); } catch (e) {}\n"
      "try { while (true) hog.append(1); } catch (e) {}\n"
      ".end\n.system\n" + block + ".end\n.quit\n",
      "32", int64_t(4096) * kMiB);
  const std::string log = cp932_to_utf8(Read("ERROR.txt"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(log.find("run error: story[7]"), std::string::npos) << log;
  EXPECT_NE(log.find("out of memory"), std::string::npos) << log;
  EXPECT_NE(log.find("of their bound of 32 MiB"), std::string::npos) << log;
}

// Within the bound, a game may hold many large pictures, and drop and remake
// them as often as it likes: what it frees is given back to the bound.
TEST_F(ScriptMemoryTest, SpritesWithinTheBoundStayAndFreedOnesAreGivenBack) {
  const Played held = Play(
      "; x\n.system\n::keep <- [];\n"
      "for (local i = 0; i < 40; i++) keep.append(Sprite(1024, 1024));\n"  // 160 MiB of a 256 MiB bound
      "for (local round = 0; round < 50; round++) {\n"
      "  local s = [];\n"
      "  for (local i = 0; i < 20; i++) { s.append(Sprite()); s[i].Create(1024, 1024); }\n"  // 80 MiB more
      "  foreach (x in s) x.Destroy();\n"
      "}\n"
      ".end\n.quit\n",
      "256", int64_t(4096) * kMiB);
  EXPECT_EQ(held.status, 0) << cp932_to_utf8(Read("ERROR.txt"));
  EXPECT_EQ(Read("ERROR.txt").find("out of memory"), std::string::npos) << cp932_to_utf8(Read("ERROR.txt"));
}

// The story's own pictures are the engine's: a script method that composes
// the stage (and so loads the pictures a ScriptEval queued) charges the scripts
// only for the sprite it makes. Six screens kept, a seventh made, in a 32 MiB
// bound: the stage's pictures on top would not fit, and were they charged
// the run would end as the story's "run error ... load error ... out of memory".
TEST_F(ScriptMemoryTest, TheStagesPicturesAreNotChargedToTheScripts) {
  const std::string screen = test::make_png(1280, 8, 2, std::vector<std::string>(720, std::string(1280 * 3, '\x40')));
  Write("image/back/wall.png", screen);
  Write("image/actor/girl.png", screen);
  Write("script/show.txt", ".img0 wall\n.img1 girl\n");  // the character loads as the stage is composed
  struct Case {
    const char* what;
    const char* compose;  // a script method that composes the stage
  } const cases[] = {
      {"Sprite.Base", "local s = Sprite(); s.Base();\n"},
      {"Screen.Commit", "Screen().Commit();\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(game_ + "/ERROR.txt");
    const Played run = Play(std::string("; x\n.system\n::keep <- [Sprite(1280, 720), Sprite(1280, 720), Sprite(1280, 720), Sprite(1280, 720), Sprite(1280, 720), Sprite(1280, 720)];\n"
                                        "ScriptEval(\"show\");\n") +
                                c.compose + "::keep = null;\n.end\n.quit\n",
                            "32", int64_t(4096) * kMiB);
    const std::string log = cp932_to_utf8(Read("ERROR.txt"));
    EXPECT_EQ(run.status, 0) << c.what << "\n" << log;
    EXPECT_EQ(log.find("out of memory"), std::string::npos) << c.what << "\n" << log;
  }
}

}  // namespace

namespace {

// A picture refused by the bound is memory running out, not a damaged file:
// the log says out of memory and the bound, never "load error".
TEST_F(ScriptMemoryTest, APictureRefusedByTheBoundIsNoLoadError) {
  Write("system/wall.png",
        test::make_png(1280, 8, 2, std::vector<std::string>(720, std::string(1280 * 3, '\x40'))));
  struct Case {
    const char* what;
    const char* make;
  } const cases[] = {
      {"Sprite.Load", "local s = Sprite(); s.Load(\"wall\"); keep.append(s);"},
      {"Sprite(name)", "keep.append(Sprite(\"wall\"));"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(game_ + "/ERROR.txt");
    const Played run =
        Play(std::string("; x\n.system\n::keep <- [];\nwhile (true) { ") + c.make + " }\n.end\n.quit\n", "32",
             int64_t(4096) * kMiB);
    const std::string log = cp932_to_utf8(Read("ERROR.txt"));
    EXPECT_EQ(run.status, 1) << c.what << "\n" << log;
    EXPECT_NE(log.find("out of memory"), std::string::npos) << c.what << "\n" << log;
    EXPECT_NE(log.find("of their bound of 32 MiB"), std::string::npos) << c.what << "\n" << log;
    EXPECT_EQ(log.find("load error"), std::string::npos) << c.what << "\n" << log;
  }
}

}  // namespace
