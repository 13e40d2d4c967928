// The error log's lines and the raises that write them.
#include "foundation/error.h"
#include "foundation/run_failure.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/fake_clock.h"
#include "tests/support/log_lines.h"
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
// repeats counted, the count written a second after that line with no other
// line needed; met again once its next interval (2 s) has passed, the text
// is written at once; the repeats after it wait for that line's interval.
TEST(ErrorLog, ABurstIsCountedAndItsCountWrittenASecondAfterItsFirstLine) {
  start_afresh();
  test::FakeClock clock(5000);
  EXPECT_EQ(error_log_due_ms(), -1);
  for (int frame = 0; frame < 30; ++frame) {
    log_message("画像ロードエラー： image/back/nosky");
    clock.Advance(16);
  }
  EXPECT_EQ(logged(), std::vector<std::string>{"画像ロードエラー： image/back/nosky"});
  EXPECT_EQ(error_log_due_ms(), 1000 - 30 * 16);
  clock.Advance(1000 - 30 * 16 - 1);
  tick_error_log();
  EXPECT_EQ(logged().size(), 1u) << "a count is not written before its interval has passed";
  clock.Advance(1);
  EXPECT_EQ(error_log_due_ms(), 0);
  tick_error_log();
  EXPECT_EQ(logged(), (std::vector<std::string>{"画像ロードエラー： image/back/nosky",
                                                "repeated 29 times: 画像ロードエラー： image/back/nosky"}));
  EXPECT_EQ(error_log_due_ms(), -1);
  tick_error_log();
  flush_error_log();
  EXPECT_EQ(logged().size(), 2u) << "a count is written once";

  // A pause with no tick in it (a busy loop that never pumps) still writes
  // the count before the next line.
  clock.Advance(5000);
  log_message("画像ロードエラー： image/back/nosky");
  log_message("画像ロードエラー： image/back/nosky");
  EXPECT_EQ(error_log_due_ms(), 4000);
  clock.Advance(3000);
  log_message("画像ロードエラー： image/back/nosky");
  log_message("something else");
  EXPECT_EQ(logged(), (std::vector<std::string>{
                          "画像ロードエラー： image/back/nosky", "repeated 29 times: 画像ロードエラー： image/back/nosky",
                          "画像ロードエラー： image/back/nosky", "repeated 2 times: 画像ロードエラー： image/back/nosky",
                          "something else"}));
}

// Each count falls due on its own: two faults met in turn every frame both
// count, each due an interval after its own last line (a's count said when
// b first came, so a's next interval is 2 s).
TEST(ErrorLog, InterleavedRepeatsFallDueOnTheirOwn) {
  start_afresh();
  test::FakeClock clock(0);
  for (int frame = 0; frame < 10; ++frame) {
    log_message("missing a");
    if (frame >= 3 && frame < 8) log_message("missing b");
    clock.Advance(100);
  }
  EXPECT_EQ(logged(), (std::vector<std::string>{"missing a", "repeated 3 times: missing a", "missing b"}));
  EXPECT_EQ(error_log_due_ms(), 300);
  clock.Advance(300);
  tick_error_log();
  EXPECT_EQ(logged().back(), "repeated 4 times: missing b");
  EXPECT_EQ(error_log_due_ms(), 1000);
  clock.Advance(1000);
  tick_error_log();
  EXPECT_EQ(logged().back(), "repeated 6 times: missing a");
  EXPECT_EQ(error_log_due_ms(), -1);
}

namespace {

// Every count said: ticks on the driven clock until none is due.
void tick_until_said(test::FakeClock& clock) {
  for (int32_t due; (due = error_log_due_ms()) >= 0;) {
    clock.Advance(static_cast<uint32_t>(due));
    tick_error_log();
  }
}

}  // namespace

// One text met at a steady pace for 30 s, the pump ticking every 16 ms: a
// handful of lines at any pace, the first at once, and the counts, said
// without a flush, add up to every time it was met.
TEST(ErrorLog, ATextRepeatedAtAnyPaceGivesAHandfulOfLines) {
  const uint32_t paces[] = {16, 100, 1000, 1500, 2000, 3000, 5000, 10000, 29000};
  for (const uint32_t pace : paces) {
    SCOPED_TRACE(pace);
    start_afresh();
    std::remove("ERROR.txt");
    test::FakeClock clock(70000);
    const std::string text = "missing image/back/nosky" + std::to_string(pace);
    int met = 0;
    for (uint32_t t = 0; t <= 30000; t += 4) {
      clock.Set(70000 + t);
      if (t % pace == 0) {
        log_message("%s", text.c_str());
        if (++met == 1) {
          EXPECT_EQ(logged(), std::vector<std::string>{text}) << "the first is said at once";
        }
      }
      if (t % 16 == 0) tick_error_log();
    }
    const size_t in_30_s = logged().size();
    EXPECT_LE(in_30_s, 6u);
    tick_until_said(clock);
    EXPECT_EQ(test::times_met(logged()), (std::map<std::string, int>{{text, met}})) << in_30_s << " lines";
  }
}

// A different text is never held back: it is written as it comes, after
// the count of what was met before it, while a repeat runs every frame and
// more texts come than are tracked (the one met longest ago gives way, its
// count said).
TEST(ErrorLog, ADifferentTextIsNeverHeldBack) {
  start_afresh();
  test::FakeClock clock(0);
  std::map<std::string, int> met;
  for (int frame = 0; frame < 600; ++frame) {
    log_message("steady");
    ++met["steady"];
    if (frame % 37 == 5) {
      const std::string other = "other " + std::to_string(frame);
      log_message("%s", other.c_str());
      ++met[other];
      const std::vector<std::string> lines = logged();
      ASSERT_EQ(lines.back(), other) << "at frame " << frame;
      EXPECT_EQ(test::times_met(lines)["steady"], met["steady"]) << "the count said before it, at frame " << frame;
    }
    clock.Advance(16);
    tick_error_log();
  }
  tick_until_said(clock);
  EXPECT_EQ(test::times_met(logged()), met);
}

// After a long pause a text starts afresh: written at once, and met again a
// second later written again, where its grown interval would have counted it.
TEST(ErrorLog, APauseStartsATextAfresh) {
  start_afresh();
  test::FakeClock clock(0);
  for (int i = 0; i <= 20; ++i) {
    log_message("steady");
    clock.Advance(1500);
    tick_error_log();
  }
  tick_until_said(clock);
  const size_t before = logged().size();
  clock.Advance(60000);
  log_message("steady");
  clock.Advance(1000);
  log_message("steady");
  EXPECT_EQ(logged().size(), before + 2);
  EXPECT_EQ(logged().back(), "steady");
  // The intervals grow again from there.
  clock.Advance(1500);
  log_message("steady");
  EXPECT_EQ(logged().size(), before + 2);
  clock.Advance(1000);
  log_message("steady");
  EXPECT_EQ(logged().back(), "repeated 2 times: steady");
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
