// The error log's lines and the raises that write them.
#include "foundation/error.h"
#include "foundation/run_failure.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> log_lines() {
  std::string all = test::read_file("ERROR.txt");
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(all.substr(start, end - start));
  EXPECT_EQ(start, all.size()) << "every line must end in CR LF";
  return lines;
}

// Strips "YY/MM/DD hh:mm:ss " after checking its shape.
std::string message_of(const std::string& line) {
  static const char shape[] = "00/00/00 00:00:00 ";
  bool stamped = line.size() >= 18;
  for (size_t i = 0; stamped && i < 18; ++i)
    stamped = shape[i] == '0' ? (line[i] >= '0' && line[i] <= '9') : line[i] == shape[i];
  EXPECT_TRUE(stamped) << line;
  return line.size() >= 18 ? line.substr(18) : "";
}

template <class E, class F>
std::string caught(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  ADD_FAILURE() << "nothing thrown";
  return {};
}

}  // namespace

TEST(ErrorLog, EachRaiseAppendsOneLineAndThrowsTheSameText) {
  struct Case {
    const char* expected;
    std::string (*raise)();
  };
  const Case cases[] = {
      {"runtime error: Buffer::Create[34]",
       [] { return caught<std::runtime_error>([] { runtime_error_at("Buffer::Create", 34); }); }},
      {"logical error: operator smart_ptr<X>::->[97]",
       [] { return caught<std::logic_error>([] { logic_error_at("operator smart_ptr<X>::->", 97); }); }},
      {"bad 5 %d",
       [] { return caught<std::runtime_error>([] { fatal_error("bad %d %s", 5, "%d"); }); }},
      {"50% label[-1]", [] { return caught<std::runtime_error>([] { fatal_error("%s[%d]", "50% label", -1); }); }},
  };
  test::write_file("ERROR.txt", "earlier line\r\n");
  for (const Case& c : cases) EXPECT_EQ(c.raise(), c.expected);
  std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 1 + std::size(cases));
  EXPECT_EQ(lines[0], "earlier line");
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(message_of(lines[i + 1]), cases[i].expected);
}

TEST(ErrorLog, PercentInLabelIsWrittenLiterally) {
  std::string what = caught<std::runtime_error>([] { runtime_error_at("a%sb%n", 7); });
  EXPECT_EQ(what, "runtime error: a%sb%n[7]");
  EXPECT_EQ(message_of(log_lines().at(0)), what);
}

TEST(ErrorLog, EmptyMessageEndsInTheBlankAfterTheTime) {
  log_message("%s", "");
  std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 18u);
  EXPECT_EQ(lines[0].back(), ' ');
}

TEST(ErrorLog, LongMessagesAreCutAtTheirBuffers) {
  std::string long_text(5000, 'x');
  std::string what = caught<std::runtime_error>([&] { fatal_error("%s", long_text.c_str()); });
  EXPECT_EQ(what, std::string(2047, 'x'));
  std::string label(400, 'L');
  what = caught<std::runtime_error>([&] { runtime_error_at(label.c_str(), 1); });
  EXPECT_EQ(what.size(), 255u);
  EXPECT_EQ(what.rfind("runtime error: LLL", 0), 0u);
  std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(message_of(lines[0]).size(), 2047u);
  EXPECT_EQ(message_of(lines[1]), what);
}

TEST(ErrorLog, WindowsErrorFormats) {
  // A code with no system text leaves the prefix alone, trailing blank included.
  EXPECT_EQ(caught<std::runtime_error>([] { windows_error_at("Buffer::Create", 34, 0xDEADBEEF); }),
            "windows error: Buffer::Create[34] 0xDEADBEEF ");
  EXPECT_EQ(caught<std::runtime_error>([] { windows_error_at("File::Open", 3, ENOENT); }),
            "windows error: File::Open[3] 0x00000002 No such file or directory");
  // Only the first line of a multi-line system text is kept.
  EXPECT_EQ(caught<std::runtime_error>(
                [] { windows_error_text_at("XSound::Create", 9, 0x80004005u, "line one\r\nline two"); }),
            "windows error: XSound::Create[9] 0x80004005 line one");
  EXPECT_EQ(log_lines().size(), 3u);
}

TEST(ErrorLog, UnwritableLogStillRaises) {
  if (geteuid() == 0) {
    // root ignores permissions; a folder in the log's place blocks it instead.
    ASSERT_EQ(mkdir("ERROR.txt", 0700), 0);
  } else {
    ASSERT_EQ(chmod(".", 0500), 0);
  }
  EXPECT_EQ(caught<std::runtime_error>([] { runtime_error_at("X::Y", 1); }), "runtime error: X::Y[1]");
  log_message("dropped");
  chmod(".", 0700);
}

TEST(ErrorLog, MissingWorkingFolderStillRaises) {
  test::TempDir gone;
  std::string here = gone.path();
  ASSERT_EQ(chdir(here.c_str()), 0);
  ASSERT_EQ(rmdir(here.c_str()), 0);
  EXPECT_EQ(caught<std::logic_error>([] { logic_error_at("X::Z", 2); }), "logical error: X::Z[2]");
}

// A text met again among the last ones written is counted, not written: the
// count follows when something new comes, and on a flush (as at exit).
TEST(ErrorLog, RepeatedTextsAreCountedAndSaidWhenAnotherComes) {
  for (int i = 0; i < 5; ++i) log_message("missing a");
  for (int i = 0; i < 3; ++i) log_message("missing b");
  log_message("missing a");
  log_message("missing a");
  log_message("something else");
  log_message("missing a");
  flush_error_log();
  flush_error_log();  // nothing left to say
  std::vector<std::string> messages;
  for (const std::string& line : log_lines()) messages.push_back(message_of(line));
  EXPECT_EQ(messages, (std::vector<std::string>{"missing a", "repeated 4 times: missing a", "missing b",
                                                 "repeated 2 times: missing a", "repeated 2 times: missing b",
                                                 "something else", "repeated 1 times: missing a"}));
}

// Raises count as well; the count goes to the folder the text was written in.
TEST(ErrorLog, ACountGoesToTheFolderOfItsText) {
  test::TempDir other;
  for (int i = 0; i < 3; ++i) caught<std::runtime_error>([] { fatal_error("load error: a.png[0]"); });
  char buf[4096];
  const std::string here = getcwd(buf, sizeof buf);
  ASSERT_EQ(chdir(other.path().c_str()), 0);
  log_message("load error: a.png[0]");
  ASSERT_EQ(chdir(here.c_str()), 0);
  std::vector<std::string> messages;
  for (const std::string& line : log_lines()) messages.push_back(message_of(line));
  EXPECT_EQ(messages, (std::vector<std::string>{"load error: a.png[0]", "repeated 2 times: load error: a.png[0]"}));
  EXPECT_EQ(message_of(test::read_file(other.file("ERROR.txt")).substr(0, 38)), "load error: a.png[0]");
}

// A raise inside a handler keeps what it handles: the failure that closes
// the game names its first cause, memory included.
TEST(ErrorLog, AFailureNamesItsWholeChainAndTheFirstLine) {
  forget_failures();
  log_message("Config: the index doesn't exist");
  auto nested = [](auto inner) {
    try {
      try {
        inner();
      } catch (...) {
        fatal_error("compile error: %s", "story[9]");
      }
    } catch (const std::exception& e) {
      return std::make_pair(error_chain(e), is_out_of_memory(e));
    }
    return std::make_pair(std::string(), false);
  };
  EXPECT_EQ(nested([] { fatal_error("未定義のコマンド「fdae」"); }),
            std::make_pair(std::string("compile error: story[9]: 未定義のコマンド「fdae」"), false));
  EXPECT_EQ(nested([] { throw std::bad_alloc(); }), std::make_pair(std::string("compile error: story[9]: out of memory"), true));
  EXPECT_EQ(error_chain(std::runtime_error("plain")), "plain");

  EXPECT_FALSE(run_failed());
  EXPECT_EQ(fatal_error_report(), "");
  note_fatal_error(std::runtime_error("ロードエラー「start」"));
  note_fatal_error(std::runtime_error("a later one"));
  EXPECT_TRUE(run_failed());
  EXPECT_EQ(fatal_error_report(), "ロードエラー「start」; first logged: Config: the index doesn't exist");
  forget_failures();
  EXPECT_FALSE(run_failed());
  note_failed_run();
  EXPECT_TRUE(run_failed());
  EXPECT_EQ(fatal_error_report(), "");
  forget_failures();
}

namespace {

// The counts an earlier test left are said before this one's clock starts.
void start_afresh() { flush_error_log(); }

std::vector<std::string> logged() {
  std::vector<std::string> messages;
  for (const std::string& line : log_lines()) messages.push_back(message_of(line));
  return messages;
}

}  // namespace

// A burst of one text on the engine's clock: the first line at once, the
// repeats within a second of each other counted, the count written after a
// second of quiet with no other line needed, and the text met again after
// the pause written at once.
TEST(ErrorLog, ABurstIsCountedAndItsCountWrittenAfterASecondOfQuiet) {
  start_afresh();
  test::FakeClock clock(5000);
  EXPECT_EQ(error_log_due_ms(), -1);
  for (int frame = 0; frame < 30; ++frame) {
    log_message("画像ロードエラー： image/back/nosky");
    clock.Advance(16);
  }
  EXPECT_EQ(logged(), std::vector<std::string>{"画像ロードエラー： image/back/nosky"});
  EXPECT_EQ(error_log_due_ms(), 1000 - 16);
  clock.Advance(1000 - 16 - 1);
  tick_error_log();
  EXPECT_EQ(logged().size(), 1u) << "a count is not written before a whole second of quiet";
  clock.Advance(1);
  EXPECT_EQ(error_log_due_ms(), 0);
  tick_error_log();
  EXPECT_EQ(logged(), (std::vector<std::string>{"画像ロードエラー： image/back/nosky",
                                                "repeated 29 times: 画像ロードエラー： image/back/nosky"}));
  EXPECT_EQ(error_log_due_ms(), -1);
  tick_error_log();
  flush_error_log();
  EXPECT_EQ(logged().size(), 2u) << "a count is written once";

  // Met again after the pause: written at once. A pause with no tick in it
  // (a busy loop that never pumps) still writes the count before the text.
  clock.Advance(5000);
  log_message("画像ロードエラー： image/back/nosky");
  log_message("画像ロードエラー： image/back/nosky");
  clock.Advance(3000);
  log_message("画像ロードエラー： image/back/nosky");
  EXPECT_EQ(logged(), (std::vector<std::string>{
                          "画像ロードエラー： image/back/nosky", "repeated 29 times: 画像ロードエラー： image/back/nosky",
                          "画像ロードエラー： image/back/nosky", "repeated 1 times: 画像ロードエラー： image/back/nosky",
                          "画像ロードエラー： image/back/nosky"}));
}

// Each burst ends on its own: two faults met in turn every frame both count,
// and a count falls due a second after its own text was last met.
TEST(ErrorLog, InterleavedBurstsEndOnTheirOwn) {
  start_afresh();
  test::FakeClock clock(0);
  for (int frame = 0; frame < 10; ++frame) {
    log_message("missing a");
    if (frame < 5) log_message("missing b");
    clock.Advance(100);
  }
  // b was last met at 400, a at 900.
  EXPECT_EQ(error_log_due_ms(), 1000 - (1000 - 400));
  clock.Advance(500);
  tick_error_log();
  EXPECT_EQ(logged(), (std::vector<std::string>{"missing a", "missing b", "repeated 4 times: missing b"}));
  EXPECT_EQ(error_log_due_ms(), 400);
  clock.Advance(400);
  tick_error_log();
  EXPECT_EQ(logged().back(), "repeated 9 times: missing a");
}

// Every line written is said on stderr as it is written: "tavi: ", UTF-8,
// one line each, counts included, nothing said twice.
TEST(ErrorLog, EveryLineWrittenIsSaidOnStderrInUtf8) {
  start_afresh();
  test::FakeClock clock(0);
  testing::internal::CaptureStderr();
  log_message("ロードエラー「start」");
  log_message("ロードエラー「start」");
  log_message("two\r\nlines");
  EXPECT_THROW(runtime_error_at("X::Y", 1), std::runtime_error);
  flush_error_log();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tavi: \xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC\xE3\x80\x8Cstart\xE3\x80\x8D\n"
            "tavi: repeated 1 times: \xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC"
            "\xE3\x80\x8Cstart\xE3\x80\x8D\n"
            "tavi: two  lines\n"
            "tavi: runtime error: X::Y[1]\n");
  // The log itself keeps the text as given.
  EXPECT_EQ(test::read_file("ERROR.txt").find("two\r\nlines\r\n") != std::string::npos, true);
}

// The program's last line names the failure that ended the run, unless the
// log has just said that very line.
TEST(ErrorLog, TheClosingReportIsNotTheLastLineAgain) {
  forget_failures();
  try {
    fatal_error("ロードエラー「start」");
  } catch (const std::exception& e) {
    note_fatal_error(e);
  }
  EXPECT_EQ(closing_report(), "");
  log_message("something after it");
  EXPECT_EQ(closing_report(), "ロードエラー「start」");
  forget_failures();
  EXPECT_EQ(closing_report(), "");
}
