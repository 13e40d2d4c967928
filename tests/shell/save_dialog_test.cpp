// The save dialog through fake zenity and kdialog helpers.
#include "shell/save_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/codepage.h"
#include "foundation/timer.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// Replaces PATH with a folder of fake helpers and sets a display; each fake
// writes its arguments one per line to <name>.args, prints the given text
// and exits with the given code.
class Dialog : public testing::Test {
protected:
  void SetUp() override {
    for (const char* v : {"PATH", "DISPLAY", "WAYLAND_DISPLAY", "HOME", "XDG_CONFIG_HOME"}) {
      const char* old = getenv(v);
      saved.push_back({v, old ? old : "", old != nullptr});
    }
    setenv("PATH", bin.path().c_str(), 1);
    setenv("DISPLAY", ":77", 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    for (const Saved& s : saved) s.present ? setenv(s.name, s.value.c_str(), 1) : unsetenv(s.name);
  }
  void Fake(const std::string& name, const std::string& output, int code) {
    std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + bin.file(name) +
                         ".args'\nprintf '%s\\n' '" + output + "'\nexit " + std::to_string(code) + "\n";
    test::write_file(bin.file(name), script);
    chmod(bin.file(name).c_str(), 0755);
  }
  Lines Args(const std::string& name) {
    Lines lines;
    std::string all = test::read_file(bin.file(name + ".args"));
    for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(all.substr(start, end - start));
    return lines;
  }
  struct Saved {
    const char* name;
    std::string value;
    bool present;
  };
  std::vector<Saved> saved;
  test::TempDir bin, home;
};

const std::string kTitle = "セーブ $(rm -rf ~); `x` | y > z & 'q' \"w\"";

}  // namespace

TEST(FileDialogFilter, IsTheDescriptionAndPatternWithTheirNulsAndAClosingNul) {
  FileDialog d;
  EXPECT_EQ(d.Filter(), std::string(1, '\0'));
  d.descriptions = {"\x83\x5A\x81\x5B\x83\x75\x83\x66\x81\x5B\x83\x5E(*.sav)"};
  d.patterns = {"*.sav"};
  EXPECT_EQ(d.Filter(), std::string("\x83\x5A\x81\x5B\x83\x75\x83\x66\x81\x5B\x83\x5E(*.sav)\0*.sav\0\0", 27));
}

TEST(FileDialogArguments, AParentWindowIsNamedInEachHelpersOwnOption) {
  FileDialog d;
  d.title = "t";
  EXPECT_EQ(d.Arguments("zenity", "a.sav", false, 4194311),
            (Lines{"zenity", "--attach=4194311", "--file-selection", "--title=t", "--filename=a.sav"}));
  EXPECT_EQ(d.Arguments("kdialog", "a.sav", true, 4194311),
            (Lines{"kdialog", "--attach", "4194311", "--title", "t", "--getsavefilename", "a.sav"}));
  EXPECT_EQ(d.Arguments("zenity", "a.sav", false),
            (Lines{"zenity", "--file-selection", "--title=t", "--filename=a.sav"}));
}

TEST_F(Dialog, ZenityGetsItsArgumentsVerbatimAndANameWithoutExtensionGetsSav) {
  Fake("zenity", home.path() + "/Docs/slot1", 0);
  Fake("kdialog", "/never", 0);
  std::string chosen = save_dialog(kTitle, "slot");
  EXPECT_EQ(Args("zenity"), (Lines{"--file-selection", "--title=" + cp932_to_utf8(kTitle), "--filename=slot", "--save",
                                   "--confirm-overwrite", cp932_to_utf8("--file-filter=セーブデータ(*.sav) | *.sav")}));
  std::string expected = home.path() + "/Docs/slot1.sav";
  for (char& c : expected) c = c == '/' ? '\\' : c;
  EXPECT_EQ(chosen, expected);
  EXPECT_TRUE(Args("kdialog").empty());
}

TEST_F(Dialog, KdialogServesWhenZenityIsMissingAndOpensInTheDocumentsFolder) {
  mkdir(home.file(".config").c_str(), 0755);
  test::write_file(home.file(".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  Fake("kdialog", "/x/old.sav", 0);
  EXPECT_EQ(save_dialog(kTitle, ""), "\\x\\old.sav");
  EXPECT_EQ(Args("kdialog"), (Lines{"--title", cp932_to_utf8(kTitle), "--getopenfilename",
                                    home.path() + "/Docs/*.sav", cp932_to_utf8("*.sav|セーブデータ(*.sav)")}));
  Fake("kdialog", "/x/new", 0);
  EXPECT_EQ(save_dialog("t", "n.sav"), "\\x\\new.sav");
  EXPECT_EQ(Args("kdialog")[2], "--getsavefilename");
  EXPECT_EQ(Args("kdialog")[3], home.path() + "/Docs/n.sav");
}

TEST_F(Dialog, CancellingOrFailingGivesNothingWithoutALogLine) {
  Fake("zenity", "/x/y.sav", 1);
  EXPECT_EQ(save_dialog("t", "n"), "");
  Fake("zenity", "/x/y.sav", 5);
  EXPECT_EQ(save_dialog("t", "n"), "");
  Fake("zenity", "", 0);
  EXPECT_EQ(save_dialog("t", "n"), "");
  EXPECT_TRUE(test::logged_messages().empty());
}

// The answer counts once the helper itself has ended: a child it leaves
// behind, holding its output, is ended with it and does not hold the game
// up (it would mark its natural end here).
TEST_F(Dialog, AChildTheHelperLeavesHoldingItsOutputIsEndedWithIt) {
  const std::string mark = bin.file("child.ended");
  test::write_file(bin.file("zenity"), "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '/x/y.sav\\n'\n(sleep 5; touch '" + mark +
                                           "') &\necho $! > '" + bin.file("child.pid") + "'\nexit 0\n");
  chmod(bin.file("zenity").c_str(), 0755);
  EXPECT_EQ(save_dialog("t", "n"), "\\x\\y.sav");
  EXPECT_FALSE(std::filesystem::exists(mark)) << "the game waited for the helper's child";
  const pid_t child = std::atoi(test::read_file(bin.file("child.pid")).c_str());
  ASSERT_GT(child, 0);
  // Ended: gone, or a zombie its new parent has not reaped yet. The kill is
  // sent before the answer returns; a busy machine may run the child a
  // moment longer before it takes effect.
  const auto ended = [&](std::string& stat) {
    stat = test::read_file("/proc/" + std::to_string(child) + "/stat");
    const size_t name_end = stat.rfind(')');
    return name_end == std::string::npos || stat.compare(name_end, 3, ") Z") == 0;
  };
  std::string stat;
  for (Timer t; !ended(stat) && t.Get() < 2000;) usleep(10000);
  EXPECT_TRUE(ended(stat)) << "the helper's child outlived the dialog: " << stat;
}

TEST_F(Dialog, NoHelperOrNoDisplayIsACancelWithOneLogLine) {
  EXPECT_EQ(save_dialog("t", "n"), "");
  EXPECT_EQ(test::logged_messages().size(), 1u);
  Fake("zenity", "/x/y.sav", 0);
  unsetenv("DISPLAY");
  EXPECT_EQ(save_dialog("t", "n"), "");
  EXPECT_EQ(test::logged_messages().size(), 2u);
  EXPECT_TRUE(Args("zenity").empty()) << "not started without a display";
}
