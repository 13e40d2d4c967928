// "static.sav": read marks as runs, global cells, damaged files.
#include "shell/static_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "foundation/file_replace.h"
#include "foundation/memory_stream.h"
#include "shell/game_script.h"
#include "shell/save_folder.h"
#include "shell/shell_unit.h"
#include "tests/support/bytes.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_dir.h"
#include "tests/support/units.h"

namespace {

using Positions = std::set<int32_t>;
using Runs = std::vector<std::pair<int32_t, int32_t>>;

Positions positions(const ReadRuns& runs) {
  Positions out;
  for (const auto& [first, last] : runs)
    for (int64_t p = first; p <= last; ++p) out.insert(int32_t(p));
  return out;
}

Runs runs_of(const ReadRuns& runs) { return Runs(runs.begin(), runs.end()); }

std::string run(const std::string& name, int32_t first, int32_t last) {
  return std::string(1, char(name.size())) + name + test::le32(uint32_t(first)) + test::le32(uint32_t(last));
}

std::string bytes_of(const buffer_io& io) { return std::string(io.bytes().begin(), io.bytes().end()); }

class StaticData : public testing::Test {
protected:
  test::Units shell_{kShellUnit};
  std::string Written() {
    buffer_io io;
    write_read_marks(io);
    return bytes_of(io);
  }
  void Read(const std::string& bytes) {
    memory_in in(bytes.data(), int32_t(bytes.size()));
    read_read_marks(in);
  }
  // The script host's cells, which the file's global half is read into.
  static int32_t Cell(uint32_t id) { return game_script().GetVariable(id); }
  static void SetCell(uint32_t id, int32_t value) { game_script().SetVariable(id, value); }
};

}  // namespace

TEST_F(StaticData, PositionsAreWrittenAsRunsAndReadBack) {
  struct Case {
    std::vector<int32_t> positions;
    std::string runs;
  } cases[] = {
      {{1, 2, 3, 7, 9}, run("s", 1, 3) + run("s", 7, 7) + run("s", 9, 9)},
      {{-2, -1, 0, 1}, run("s", -2, 1)},
      {{-5, 3}, run("s", -5, -5) + run("s", 3, 3)},
      {{INT32_MAX - 1, INT32_MAX, INT32_MIN}, run("s", INT32_MIN, INT32_MIN) + run("s", INT32_MAX - 1, INT32_MAX)},
  };
  for (const Case& c : cases) {
    clear_read_marks();
    for (int32_t p : c.positions) EXPECT_FALSE(is_readed("s", p));
    EXPECT_EQ(Written(), c.runs + '\0');
    clear_read_marks();
    Read(c.runs + '\0');
    EXPECT_EQ(positions(read_marks()["s"]), Positions(c.positions.begin(), c.positions.end()));
  }
}

TEST(ReadRuns, InsertJoinsNeighboursAndAnswersLikeASet) {
  constexpr int32_t lo = INT32_MIN, hi = INT32_MAX;
  struct Case {
    Runs before;
    int32_t position;
    bool is_new;
    Runs after;
  } cases[] = {
      {{}, 5, true, {{5, 5}}},
      {{{1, 3}, {5, 7}}, 4, true, {{1, 7}}},
      {{{1, 3}}, 0, true, {{0, 3}}},
      {{{1, 3}}, 4, true, {{1, 4}}},
      {{{1, 3}}, -1, true, {{-1, -1}, {1, 3}}},
      {{{1, 3}}, 5, true, {{1, 3}, {5, 5}}},
      {{{1, 3}}, 1, false, {{1, 3}}},
      {{{1, 3}}, 2, false, {{1, 3}}},
      {{{1, 3}}, 3, false, {{1, 3}}},
      {{{lo, lo}}, hi, true, {{lo, lo}, {hi, hi}}},
      {{{hi, hi}}, lo, true, {{lo, lo}, {hi, hi}}},
      {{{lo + 1, lo + 3}}, lo, true, {{lo, lo + 3}}},
      {{{hi - 3, hi - 1}}, hi, true, {{hi - 3, hi}}},
      {{{hi - 1, hi}}, hi, false, {{hi - 1, hi}}},
      {{{lo, lo + 1}}, lo, false, {{lo, lo + 1}}},
  };
  for (const Case& c : cases) {
    ReadRuns runs;
    Positions expected;
    for (auto [first, last] : c.before) {
      runs.insert_run(first, last);
      for (int64_t p = first; p <= last; ++p) expected.insert(int32_t(p));
    }
    EXPECT_EQ(runs.insert(c.position), c.is_new) << c.position;
    expected.insert(c.position);
    EXPECT_EQ(runs_of(runs), c.after) << c.position;
    EXPECT_EQ(runs.size(), int64_t(expected.size())) << c.position;
    for (int64_t p = int64_t(c.position) - 2; p <= int64_t(c.position) + 2; ++p) {
      if (p < lo || p > hi) continue;
      EXPECT_EQ(runs.contains(int32_t(p)), expected.count(int32_t(p)) == 1) << p;
    }

    // The same positions one at a time make the same runs.
    ReadRuns one_by_one;
    for (int32_t p : expected) one_by_one.insert(p);
    EXPECT_EQ(one_by_one, runs) << c.position;
  }
  ReadRuns a, b;
  a.insert(1);
  b.insert(2);
  EXPECT_FALSE(a == b);
}

TEST_F(StaticData, OverlappingOrRepeatedRunsLoadAsTheirUnionAndWriteBackMaximal) {
  constexpr int32_t lo = INT32_MIN, hi = INT32_MAX;
  struct Case {
    Runs loaded;
    Runs expected;
    int64_t size;
  } cases[] = {
      {{{1, 3}, {2, 5}}, {{1, 5}}, 5},
      {{{1, 3}, {1, 3}}, {{1, 3}}, 3},
      {{{1, 2}, {3, 4}}, {{1, 4}}, 4},
      {{{3, 4}, {1, 2}}, {{1, 4}}, 4},
      {{{1, 10}, {3, 4}}, {{1, 10}}, 10},
      {{{3, 4}, {1, 10}}, {{1, 10}}, 10},
      {{{1, 2}, {5, 6}, {8, 9}, {0, 7}}, {{0, 9}}, 10},
      {{{1, 2}, {4, 5}}, {{1, 2}, {4, 5}}, 4},
      {{{hi, hi}, {lo, lo}}, {{lo, lo}, {hi, hi}}, 2},
      {{{lo, lo + 2}, {lo + 1, lo + 5}}, {{lo, lo + 5}}, 6},
      {{{hi - 2, hi}, {hi - 5, hi - 3}, {hi, hi}}, {{hi - 5, hi}}, 6},
  };
  for (const Case& c : cases) {
    clear_read_marks();
    std::string file;
    for (auto [first, last] : c.loaded) file += run("s", first, last);
    Read(file + '\0');
    EXPECT_EQ(runs_of(read_marks()["s"]), c.expected) << file.size();
    EXPECT_EQ(read_marks()["s"].size(), c.size);
    std::string written;
    for (auto [first, last] : c.expected) written += run("s", first, last);
    EXPECT_EQ(Written(), written + '\0');
  }
}

TEST_F(StaticData, NamesShareASetAcrossCaseOnlyWhileCurrentAndLongNamesAreCut) {
  EXPECT_FALSE(is_readed("Intro", 1));
  EXPECT_TRUE(is_readed("INTRO", 1));
  EXPECT_FALSE(is_readed("other", 5));
  EXPECT_FALSE(is_readed("intro", 1)) << "another case is another entry once the name changed";
  std::string long_name(300, 'n');
  is_readed(long_name, 4);
  is_readed("", 8);  // the empty name is never stored
  std::string first = Written();
  clear_read_marks();
  Read(first);
  EXPECT_EQ(Written(), run("Intro", 1, 1) + run("intro", 1, 1) + run(long_name.substr(0, 255), 4, 4) +
                           run("other", 5, 5) + '\0');
}

// The marks answer as a copy: with the current script's set as a write
// would have it, and no change to the copy reaches the shell's.
TEST_F(StaticData, TheMarksAnswerACopyHoldingTheCurrentSet) {
  is_readed("a", 1);
  is_readed("b", 2);  // "a" is stored away, "b" is the current set
  ReadMarks marks = read_marks();
  EXPECT_EQ(positions(marks["a"]), (Positions{1}));
  EXPECT_EQ(positions(marks["b"]), (Positions{2}));
  marks["a"].insert(9);
  marks.erase("b");
  EXPECT_FALSE(read_marks()["a"].contains(9));
  EXPECT_TRUE(is_readed("b", 2));
  EXPECT_EQ(Written(), run("a", 1, 1) + run("b", 2, 2) + '\0');
}

TEST_F(StaticData, ReadingStopsAtTheEmptyNameAndIgnoresEmptyOrRepeatedRuns) {
  Read(run("a", 5, 3) + run("a", 1, 2) + run("a", 2, 3) + '\0' + run("b", 1, 1));
  EXPECT_EQ(read_marks().size(), 1u);
  EXPECT_EQ(positions(read_marks()["a"]), (Positions{1, 2, 3}));
}

// The writer always ends with the empty name: a stream that ends before it
// was cut, which one log line reports with what was kept and what was lost.
TEST_F(StaticData, ACutFileKeepsTheRunsBeforeTheCutAndSaysWhatWasLost) {
  const std::string good = run("a", 1, 2) + run("a", 5, 5);
  const std::string cut = run("b", 1, 9);
  const std::string lost_b = "the run of \"b\" broken off there, and any after it,";
  const std::string lost_name = "a run broken off inside its name, and any after it,";
  const struct {
    size_t keep;  // bytes of the cut run
    std::string lost;
  } cases[] = {
      {0, "any runs after them"}, {1, lost_name}, {2, lost_b}, {5, lost_b}, {cut.size() - 1, lost_b},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keep);
    clear_read_marks();
    std::filesystem::remove("ERROR.txt");
    const std::string bytes = good + cut.substr(0, c.keep);
    Read(bytes);
    EXPECT_EQ(positions(read_marks()["a"]), (Positions{1, 2, 5}));
    EXPECT_EQ(read_marks().count("b"), 0u);
    EXPECT_EQ(test::logged_messages(),
              std::vector<std::string>{": ends early at byte " + std::to_string(bytes.size()) +
                                       ", without its end mark: 2 read-mark runs kept; " + c.lost + " lost"});
  }
  // Whole, with its end mark: nothing to say.
  std::filesystem::remove("ERROR.txt");
  Read(good + cut + '\0');
  EXPECT_TRUE(test::logged_messages().empty());
}

// A run costs one node whatever its span, so every span the writer can
// produce loads, and the runs after a wide one are kept.
TEST_F(StaticData, RunsOfEverySpanLoadWithTheRunsAfterThem) {
  Read(run("a", 1, 2) + run("b", 0, 1000000) + run("c", INT32_MIN, INT32_MAX) + run("d", 1, 1) + '\0');
  EXPECT_EQ(positions(read_marks()["a"]), (Positions{1, 2}));
  EXPECT_EQ(runs_of(read_marks()["b"]), (Runs{{0, 1000000}}));
  EXPECT_EQ(read_marks()["c"].size(), int64_t(1) << 32);
  EXPECT_EQ(positions(read_marks()["d"]), (Positions{1}));
  EXPECT_TRUE(test::logged_messages().empty());
}

// What the game holds it writes, and reads back whole: a run that grew past
// a million positions one mark at a time, and the script after it.
TEST_F(StaticData, MarksJoinedPastAMillionPositionsComeBackWithTheOtherScripts) {
  for (int32_t i = 0; i <= 1000000; ++i) is_readed("a", i);
  is_readed("b", 5);
  const std::string bytes = Written();
  EXPECT_EQ(bytes, run("a", 0, 1000000) + run("b", 5, 5) + '\0');
  clear_read_marks();
  Read(bytes);
  EXPECT_EQ(runs_of(read_marks()["a"]), (Runs{{0, 1000000}}));
  EXPECT_TRUE(is_readed("b", 5));
  EXPECT_TRUE(test::logged_messages().empty());
}

TEST_F(StaticData, TheFileHoldsTagsCellsAndRuns) {
  for (uint32_t i = 0; i < 4000; ++i) SetCell(i, int32_t(i) * 3);
  is_readed("s", 4);
  buffer_io io;
  write_static_data(io);
  std::string bytes = bytes_of(io);
  ASSERT_EQ(bytes.size(), 4 + 8000 + 4 + run("s", 4, 4).size() + 1);
  EXPECT_EQ(bytes.substr(0, 4), "TAVI");
  EXPECT_EQ(bytes.substr(4 + 1999 * 4, 4), test::le32(1999 * 3));
  EXPECT_EQ(bytes.substr(8004, 4), "TAVI");

  // Only the tags and the cells, with and without the closing zero byte:
  // the cells load either way; without it the file was cut, and says so.
  for (std::string file : {bytes.substr(0, 8008), bytes.substr(0, 8008) + '\0'}) {
    for (uint32_t i = 0; i < 4000; ++i) SetCell(i, -1);
    clear_read_marks();
    std::filesystem::remove("ERROR.txt");
    memory_in in(file.data(), int32_t(file.size()));
    read_static_data(in);
    EXPECT_EQ(Cell(1999), 1999 * 3);
    EXPECT_EQ(Cell(2000), -1) << "local cells are not in this file";
    EXPECT_TRUE(read_marks().empty());
    EXPECT_EQ(test::logged_messages().size(), file.size() == 8008 ? 1u : 0u);
  }
}

TEST_F(StaticData, SavingReplacesTheFileWholeAndAnInterruptedWriteKeepsTheOldOne) {
  std::string path = save_path("static.sav");
  std::string system = std::filesystem::path(path).string();
  for (char& c : system) c = c == '\\' ? '/' : c;
  SetCell(5, 55);
  is_readed("s", 1);
  save_static_data();
  std::string old = test::read_file(system);
  ASSERT_EQ(old.size(), 8008 + run("s", 1, 1).size() + 1);
  {
    file_replace out(path);
    out.write("partial", 7);
    EXPECT_TRUE(std::filesystem::exists(out.temporary_path()));
    // Gone out of scope without commit: as if the write had been cut short.
  }
  EXPECT_EQ(test::read_file(system), old);
  auto folder = std::filesystem::path(system).parent_path();
  for (auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().rfind("static.sav.", 0), std::string::npos) << entry.path();

  SetCell(5, 0);
  clear_read_marks();
  load_static_data();
  EXPECT_EQ(Cell(5), 55);
  EXPECT_TRUE(is_readed("s", 1));
  std::filesystem::remove(system);
}
