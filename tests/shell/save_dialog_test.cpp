// The save dialog through fake zenity and kdialog helpers.
#include "shell/save_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/codepage.h"
#include "foundation/timer.h"
#include "platform/window_system.h"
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
  // A fake that answers its calls in turn: the k-th call prints steps[k]'s
  // text and exits with its code, and its arguments join <name>.calls, a
  // line "--" before each call's.
  struct Step {
    std::string output;
    int code;
  };
  void Fakes(const std::string& name, const std::vector<Step>& steps) {
    // Only shell built-ins: PATH holds the fakes alone.
    std::string script = "#!/bin/sh\nn=0\n[ -f '" + bin.file(name) + ".n' ] && read n < '" + bin.file(name) + ".n'\necho $((n+1)) > '" +
                         bin.file(name) + ".n'\necho -- >> '" + bin.file(name) + ".calls'\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                         bin.file(name) + ".calls'\ncase $n in\n";
    for (size_t k = 0; k < steps.size(); ++k)
      script += std::to_string(k) + ") printf '%s\\n' '" + steps[k].output + "'; exit " + std::to_string(steps[k].code) + ";;\n";
    script += "esac\nexit 9\n";
    test::write_file(bin.file(name), script);
    chmod(bin.file(name).c_str(), 0755);
  }
  std::vector<Lines> Calls(const std::string& name) {
    std::vector<Lines> calls;
    std::string all = test::read_file(bin.file(name + ".calls"));
    for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = all.substr(start, end - start);
      if (line == "--") calls.emplace_back();
      else if (!calls.empty()) calls.back().push_back(line);
    }
    return calls;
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
                                   cp932_to_utf8("--file-filter=セーブデータ(*.sav) | *.sav")}));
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

// The helper asks before writing over the name it gives back, but the
// extension is added here: "slot" over an existing "slot.sav" is asked about
// here, and a "no" shows the dialog again at the full name.
TEST_F(Dialog, ANameTheExtensionIsAddedToIsAskedAboutWhenThatFileExists) {
  test::write_file(home.file("slot.sav"), "a save");
  test::write_file(home.file("a&<b>.sav"), "a save");
  const std::string slot = home.path() + "/slot", odd = home.path() + "/a&<b>";
  auto engine = [](std::string p) {
    for (char& c : p) c = c == '/' ? '\\' : c;
    return p;
  };
  struct Row {
    const char* program;
    std::vector<Step> steps;
    std::string chosen;
    size_t calls;
  };
  const std::vector<Row> rows{
      {"zenity", {{slot, 0}, {"", 0}}, engine(slot + ".sav"), 2},                      // yes
      {"zenity", {{slot, 0}, {"", 1}, {home.path() + "/other", 0}}, engine(home.path() + "/other.sav"), 3},  // no, then another
      {"zenity", {{slot, 0}, {"", 1}, {slot, 0}, {"", 0}}, engine(slot + ".sav"), 4},  // no, then the same and yes
      {"zenity", {{slot, 0}, {"", 1}, {"", 1}}, "", 3},                                 // no, then cancel
      {"zenity", {{odd, 0}, {"", 0}}, engine(odd + ".sav"), 2},                         // markup characters in the name
      {"zenity", {{slot + ".sav", 0}, {"", 0}}, engine(slot + ".sav"), 2},              // zenity is not asked to ask
      {"kdialog", {{slot + ".sav", 0}}, engine(slot + ".sav"), 1},                      // kdialog asked already
      {"kdialog", {{home.path() + "/SLOT.sav", 0}, {"", 0}}, engine(home.path() + "/SLOT.sav"), 2},  // not about this one
      {"zenity", {{home.path() + "/new", 0}}, engine(home.path() + "/new.sav"), 1},     // nothing to write over
      {"kdialog", {{slot, 0}, {"", 1}, {home.path() + "/other", 0}}, engine(home.path() + "/other.sav"), 3},
      {"zenity", {{slot, 0}, {"", 5}}, "", 2},  // the question failed or timed out
      // A name in other letters: the engine would write over "slot.sav",
      // which the helper did not see.
      {"zenity", {{home.path() + "/SLOT.sav", 0}, {"", 0}}, engine(home.path() + "/SLOT.sav"), 2},
      {"zenity", {{home.path() + "/Slot", 0}, {"", 0}}, engine(home.path() + "/Slot.sav"), 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.program) + " " + row.steps[0].output + " x" + std::to_string(row.steps.size()));
    for (const char* f : {".n", ".calls"}) std::filesystem::remove(bin.file(std::string(row.program) + f));
    std::filesystem::remove(bin.file(row.program == std::string("zenity") ? "kdialog" : "zenity"));
    Fakes(row.program, row.steps);
    EXPECT_EQ(save_dialog("t", "slot.sav"), row.chosen);
    const std::vector<Lines> calls = Calls(row.program);
    ASSERT_EQ(calls.size(), row.calls);
    if (row.calls < 2) continue;
    const Lines& question = calls[1];
    std::string name = row.steps[0].output.substr(home.path().size() + 1);
    if (name.find('.') == std::string::npos) name += ".sav";
    // In both languages, a line each (the record keeps a line of an argument as a line).
    const std::string japanese = "\"" + name + cp932_to_utf8("\" は既に存在します。上書きしますか?");
    const std::string english = "\"" + name + "\" already exists. Overwrite it?";
    const Lines asked =
        row.program == std::string("zenity")
            ? Lines{"--question", "--title=t", "--no-markup", "--default-cancel", "--text=" + japanese, english}
            : Lines{"--title", "t", "--warningyesno", japanese, english};
    EXPECT_EQ(question, asked);
    // A "no" shows the dialog again at the name as the player gave it.
    if (row.calls > 2) {
      const std::string again = row.steps[0].output;
      EXPECT_NE(std::find(calls[2].begin(), calls[2].end(),
                          row.program == std::string("zenity") ? "--filename=" + again : again),
                calls[2].end());
    }
  }
}

// A helper that says no without asking cannot keep the game in the chooser.
TEST_F(Dialog, AHelperThatAlwaysSaysNoEndsAsACancelWithALogLine) {
  test::write_file(home.file("slot.sav"), "a save");
  test::write_file(bin.file("zenity"), "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = --question ] && exit 1; done\nprintf '%s\\n' '" +
                                           home.path() + "/slot'\n");
  chmod(bin.file("zenity").c_str(), 0755);
  EXPECT_EQ(save_dialog("t", "slot.sav"), "");
  EXPECT_EQ(test::logged_messages(), (Lines{"FileDialog::Show: 17 answers of no; cancelled"}));
}

// A close asked for while the question is up ends it as a cancel: the
// chooser is not shown again.
TEST_F(Dialog, ACloseWhileTheQuestionIsUpCancels) {
  test::write_file(home.file("slot.sav"), "a save");
  const std::string asked = bin.file("asked");
  test::write_file(bin.file("zenity"), "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = --question ] && { echo > '" + asked +
                                           "'; while :; do :; done; }; done\nprintf '%s\\n' '" + home.path() + "/slot'\n");
  chmod(bin.file("zenity").c_str(), 0755);
  std::thread closer([&] {
    while (!std::filesystem::exists(asked)) usleep(1000);
    request_close();
  });
  EXPECT_EQ(save_dialog("t", "slot.sav"), "");
  closer.join();
  clear_close_request();
}

// The engine finds files with ASCII letters in any case, the helper only by
// the exact name: a name typed in other letters than the file on disk is
// that file to the write. After a "no" about it, the helper hands the same
// name back with its extension without asking (no file of that exact name),
// and the file refused is written over unasked.
TEST_F(Dialog, ANoIsNotFollowedByWritingOverTheSameFileInOtherLetters) {
  test::write_file(home.file("slot.sav"), "a save");
  const std::string typed = home.path() + "/SLOT";
  // The name typed bare, "no", the same name again as the helper gives it
  // back with its extension, then "no" and a cancel for any further asking.
  Fakes("zenity", {{typed, 0}, {"", 1}, {typed + ".sav", 0}, {"", 1}, {"", 1}});
  Fake("kdialog", "/never", 0);
  auto folded = [](std::string p) {
    for (char& c : p) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return p;
  };
  EXPECT_NE(folded(save_dialog("t", "slot.sav")), folded(home.path() + "/slot.sav"))
      << "the file refused comes back to be written over";
}
