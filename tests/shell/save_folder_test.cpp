// The save folder's candidates and fallbacks, and save paths.
#include "shell/save_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "foundation/child_process.h"
#include "shell/game_folder.h"
#include "shell/shell_unit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/units.h"

namespace {

namespace fs = std::filesystem;

// Converts a path to the backslash form that save_path returns, so that expected values compare
// directly. For example, "/tmp/r/game/save/" becomes "\tmp\r\game\save\".
std::string engine(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// A copy of the probe in <root>/game, with a home and the two XDG folders
// beside it; blocking a candidate puts a file where its folder would go.
class SaveFolder : public testing::Test {
protected:
  // Copies the built probe into root/game so that its first candidate lands at root/game/save. The
  // home, data and config folders give the later candidates a place to go.
  void SetUp() override {
    for (const char* d : {"game", "home", "data", "config"}) fs::create_directory(root.file(d));
    probe = root.file("game/probe");
    fs::copy_file(SAVE_FOLDER_PROBE, probe);
  }
  // env -i starts the probe with an empty environment apart from HOME and, when with_xdg is set,
  // the two XDG variables. Nothing in the test's own environment can steer the choice. A non-zero
  // exit fails the expectation, but the output is still returned.
  std::string Run(bool with_xdg = true) {
    std::vector<std::string> argv{"env", "-i", "HOME=" + root.file("home")};
    if (with_xdg) {
      argv.push_back("XDG_DATA_HOME=" + root.file("data"));
      argv.push_back("XDG_CONFIG_HOME=" + root.file("config"));
    }
    argv.push_back(probe);
    std::string out;
    EXPECT_EQ(run_helper(argv, out), 0);
    return out;
  }
  // A regular file at the candidate's path stops it from being made as a folder, which forces the
  // next candidate.
  void Block(const std::string& folder) { test::write_file(root.file(folder), "not a folder"); }
  test::TempDir root;
  std::string probe;
};

}  // namespace

// Each step removes the folder the previous run made before blocking that path with a file. When
// game/save, data/TORVA and config/TORVA are all blocked, the current folder ".\" is what is left.
TEST_F(SaveFolder, EachCandidateIsUsedWhenTheOnesBeforeItCannotBe) {
  EXPECT_EQ(Run(), engine(root.file("game/save/")));
  EXPECT_TRUE(fs::is_directory(root.file("game/save")));
  EXPECT_TRUE(fs::is_empty(root.file("game/save"))) << "the probe file is removed";
  // fs::remove deletes only an empty folder, so the emptiness checked above is also what lets
  // Block put a file here next.
  fs::remove(root.file("game/save"));

  Block("game/save");
  EXPECT_EQ(Run(), engine(root.file("data/TORVA/")));
  fs::remove(root.file("data/TORVA"));

  Block("data/TORVA");
  EXPECT_EQ(Run(), engine(root.file("config/TORVA/")));
  fs::remove(root.file("config/TORVA"));

  Block("config/TORVA");
  EXPECT_EQ(Run(), ".\\");
}

// The default folders do not exist beforehand, so the probe has to create the nested .local/share
// as well as TORVA.
TEST_F(SaveFolder, WithoutXdgVariablesTheDefaultsUnderHomeAreMade) {
  Block("game/save");
  EXPECT_EQ(Run(false), engine(root.file("home/.local/share/TORVA/")));
  fs::remove(root.file("home/.local/share/TORVA"));
  Block("home/.local/share/TORVA");
  EXPECT_EQ(Run(false), engine(root.file("home/.config/TORVA/")));
}

// save_path needs a run of the shell's unit. A name with either separator, a drive prefix or a
// parent reference comes back unchanged.
TEST(SavePath, BareNamesJoinTheFolderAndNamesWithFoldersStayAsTheyAre) {
  test::Units shell({kShellUnit});
  std::string folder = save_path("");
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_EQ(save_path("static.sav"), folder + "static.sav");
  for (const char* name : {"a\\b.sav", "a/b.sav", "C:b.sav", "../b.sav"}) EXPECT_EQ(save_path(name), name) << name;
}

// With nowhere to save, each run of the shell's unit says so once: the
// second run does not stay silent because the first spoke. The current
// folder takes no file once it is deleted, even for root.
TEST(SavePath, NowhereToSaveIsSaidOnceInEachRunOfTheShell) {
  // With game/save blocked, HOME and both XDG variables unset, and the current folder deleted
  // below, no candidate can hold a file.
  test::TempDir root;
  fs::create_directory(root.file("game"));
  test::write_file(root.file("game/save"), "not a folder");
  set_game_folder(engine(root.file("game/")));
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) unsetenv(name);
  const std::string here = fs::current_path().string();
  fs::create_directory(root.file("gone"));
  ASSERT_EQ(chdir(root.file("gone").c_str()), 0);
  fs::remove(root.file("gone"));
  // fd 2 is kept so it can be restored. Everything written to stderr until then goes to
  // stderr.txt, where two lines mean one per run even though each run asks twice.
  const int saved_stderr = dup(2);
  const int errors = open(root.file("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(errors, 2);
  for (int run = 0; run < 2; ++run) {
    test::Units shell({kShellUnit});
    save_path("a.sav");
    save_path("b.sav");
  }
  dup2(saved_stderr, 2);
  close(errors);
  close(saved_stderr);
  ASSERT_EQ(chdir(here.c_str()), 0);
  set_game_folder("");
  const std::string said = test::read_file(root.file("stderr.txt"));
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

// The comment line in user-dirs.dirs is skipped and $HOME is expanded. The result has no trailing
// separator, unlike save_path("").
TEST(DocumentsFolder, ComesFromTheUserDirsFileOrIsEmpty) {
  test::TempDir home;
  std::string old_home = getenv("HOME") ? getenv("HOME") : "";
  const char* old_config = getenv("XDG_CONFIG_HOME");
  std::string saved_config = old_config ? old_config : "";
  setenv("HOME", home.path().c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(documents_folder(), "");
  fs::create_directories(home.file(".config"));
  test::write_file(home.file(".config/user-dirs.dirs"), "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  EXPECT_EQ(documents_folder(), engine(home.file("Docs")));
  // XDG_CONFIG_HOME is put back only if it was set before the test.
  setenv("HOME", old_home.c_str(), 1);
  if (old_config) setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
}
