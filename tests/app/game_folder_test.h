// A fixture for tests that run the program on a small game folder made in
// the current (temporary) folder: GAME/script/start.txt boots and loads the
// story; the test writes the rest.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/codepage.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_dir.h"

class GameFolderTest : public testing::Test {
protected:
  void SetUp() override {
    char buf[4096];
    cwd_ = getcwd(buf, sizeof buf) ? buf : ".";
    game_ = cwd_ + "/game";
    std::filesystem::create_directories(game_ + "/save");
    Write("script/start.txt", ".system boot.nut\n.load story\n");
  }

  void Write(const std::string& path, const std::string& bytes) {
    const std::string name = game_ + "/" + path;
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    test::write_file(name, bytes);
  }
  std::string Read(const std::string& path) const { return test::read_file(game_ + "/" + path); }

  // The messages of the game's ERROR.txt in UTF-8, time stamps cut.
  std::vector<std::string> Logged() const {
    std::vector<std::string> logged = test::logged_messages(game_ + "/ERROR.txt");
    for (std::string& line : logged) line = cp932_to_utf8(line);
    return logged;
  }

  // Headless, with the player's folders in the test's own.
  std::vector<std::string> Env() const {
    return {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + cwd_, "HOME=" + cwd_,
            "XDG_DATA_HOME=" + cwd_, "XDG_CONFIG_HOME=" + cwd_, "ASAN_OPTIONS=detect_leaks=0"};
  }

  std::string cwd_, game_;
};
