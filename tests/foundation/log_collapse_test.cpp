// The error log's collapse driven on its own clock: mixes of texts met every
// frame for a minute, the lines they give in any 30 s, each text's first line
// and every meeting counted in the end.
#include "foundation/log_collapse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFrameMs = 16;
constexpr uint32_t kRunMs = 60000;
constexpr size_t kLinesIn30s = 100;

using Texts = std::vector<std::string>;

std::string text_of(const char* stem, int n) { return std::string(stem) + std::to_string(n); }

struct Said {
  uint32_t at;
  LogCollapse::Line line;
};

// What the log's lines tell of the meetings: a text's own line once,
// "repeated N times: TEXT" N times, and the totals of the summary lines.
struct Tally {
  std::map<std::string, uint64_t> of_text;
  uint64_t not_shown = 0, in_all = 0;
  uint64_t Total() const {
    uint64_t total = not_shown + in_all;
    for (const auto& [text, n] : of_text) total += n;
    return total;
  }
};

Tally tally(const std::vector<Said>& said) {
  Tally t;
  for (const Said& s : said) {
    const std::string& line = s.line.text;
    unsigned long long n = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "repeated %llu times: %n", &n, &used) == 1 && used > 0) {
      t.of_text[line.substr(static_cast<size_t>(used))] += n;
    } else if (std::sscanf(line.c_str(), "repeated %llu times in all: %n", &n, &used) == 1 && used > 0) {
      t.in_all += n;
    } else if (std::sscanf(line.c_str(), "not shown (too many different texts at once): %llu lines", &n) == 1) {
      t.not_shown += n;
    } else {
      ++t.of_text[line];
    }
  }
  return t;
}

struct Case {
  const char* what;
  // The texts met in the frame starting at `ms`, in order.
  std::function<Texts(uint32_t ms, uint32_t frame)> texts;
  // Every distinct text is said at once at its first meeting (fewer of them
  // than a flood of new texts).
  bool all_said_at_once = true;
};

Texts in_turn(const char* stem, int count) {
  Texts texts;
  for (int i = 0; i < count; ++i) texts.push_back(text_of(stem, i));
  return texts;
}

std::vector<Case> cases() {
  return {
      {"one text every frame", [](uint32_t, uint32_t) { return Texts{"画像ロードエラー： image/back/nosky"}; }},
      {"nine texts in turn every frame", [](uint32_t, uint32_t) { return in_turn("missing part ", 9); }},
      {"ten texts in turn every frame", [](uint32_t, uint32_t) { return in_turn("missing part ", 10); }},
      {"nine texts every frame, in another order each frame",
       [](uint32_t, uint32_t frame) {
         Texts texts = in_turn("missing part ", 9);
         std::rotate(texts.begin(), texts.begin() + frame % 9, texts.end());
         if (frame % 2) std::reverse(texts.begin(), texts.end());
         return texts;
       }},
      {"nine pictures every 100 ms", [](uint32_t ms, uint32_t) { return ms % 96 == 0 ? in_turn("no picture ", 9) : Texts{}; }},
      {"nine texts every frame, a new one every 3 s among them",
       [](uint32_t ms, uint32_t) {
         Texts texts = in_turn("missing part ", 9);
         if (ms % 3008 == 0) texts.insert(texts.begin() + 4, text_of("late ", int(ms)));
         return texts;
       }},
      {"twenty texts in turn every frame", [](uint32_t, uint32_t) { return in_turn("missing part ", 20); }},
      {"a hundred texts in turn every frame", [](uint32_t, uint32_t) { return in_turn("missing part ", 100); }, false},
      {"a new text every frame", [](uint32_t, uint32_t frame) { return Texts{text_of("error on: f(", int(frame))}; },
       false},
      {"five thousand texts each met every second",
       [](uint32_t, uint32_t frame) {
         Texts texts;
         for (int i = 0; i < 80; ++i) texts.push_back(text_of("spot ", int((frame * 80 + i) % 5000)));
         return texts;
       },
       false},
      {"one text every frame and a new one every 1.2 s",
       [](uint32_t ms, uint32_t) {
         Texts texts{"steady"};
         if (ms % 1200 == 80) texts.push_back(text_of("other ", int(ms)));
         return texts;
       }},
  };
}

class LogCollapseMix : public testing::TestWithParam<Case> {};

TEST_P(LogCollapseMix, StaysBoundedSaysEachNewTextAtOnceAndCountsEveryMeeting) {
  const Case& c = GetParam();
  LogCollapse collapse;
  std::vector<Said> said;
  std::map<std::string, uint64_t> met;
  uint64_t meetings = 0;
  const uint32_t start = 123456;
  for (uint32_t ms = 0, frame = 0; ms < kRunMs; ms += kFrameMs, ++frame) {
    const uint32_t now = start + ms;
    for (const std::string& text : c.texts(ms, frame)) {
      LogCollapse::Lines out;
      collapse.Meet(text, now, out);
      const bool first = met[text]++ == 0;
      ++meetings;
      if (first && c.all_said_at_once) {
        ASSERT_FALSE(out.empty()) << text << " at " << ms;
        ASSERT_EQ(out.back(), (LogCollapse::Line{text, false})) << "said at once, at " << ms;
      }
      for (LogCollapse::Line& line : out) said.push_back({ms, std::move(line)});
    }
    // The pump's pass: what is due is said, and a wait for a due count is
    // never one that finds nothing to say.
    const int32_t due = collapse.DueMs(now);
    LogCollapse::Lines out;
    collapse.Tick(now, out);
    if (due == 0) {
      ASSERT_FALSE(out.empty()) << "due at " << ms << " with nothing to say";
    }
    for (LogCollapse::Line& line : out) said.push_back({ms, std::move(line)});
  }
  // Any 30 s of the run, the start's burst included.
  for (uint32_t from = 0; from + 30000 <= kRunMs; from += 1000) {
    const auto in = std::count_if(said.begin(), said.end(), [&](const Said& s) { return s.at >= from && s.at < from + 30000; });
    EXPECT_LE(size_t(in), kLinesIn30s) << "lines from " << from << " ms";
  }
  const size_t before_flush = said.size();
  LogCollapse::Lines out;
  collapse.Flush(start + kRunMs, out);
  EXPECT_LE(out.size(), LogCollapse::kFlushLines + 2);
  for (LogCollapse::Line& line : out) said.push_back({kRunMs, std::move(line)});
  EXPECT_EQ(collapse.DueMs(start + kRunMs), -1);
  const Tally t = tally(said);
  EXPECT_EQ(t.Total(), meetings) << before_flush << " lines before the flush";
  // Past so many texts, the counts at the end are said together.
  if (c.all_said_at_once && met.size() <= LogCollapse::kFlushLines) {
    EXPECT_EQ(t.of_text, met);
  }
}

INSTANTIATE_TEST_SUITE_P(Mixes, LogCollapseMix, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return std::to_string(info.index) + "_" + name;
                         });

// A flood of new texts: the first ones said at once, the rest in "not shown"
// lines naming how many and the last, one new text let through each pace;
// after the flood a new text is said at once again.
TEST(LogCollapse, AFloodOfNewTextsIsSummarisedAndEndsWithTheNextSaidAtOnce) {
  LogCollapse collapse;
  LogCollapse::Lines out;
  const uint32_t start = 1000;
  for (uint32_t i = 0; i < 1000; ++i) collapse.Meet(text_of("error on: f(", int(i)), start, out);
  ASSERT_EQ(out.size(), LogCollapse::kNewAtOnce);
  EXPECT_EQ(out.back().text, text_of("error on: f(", int(LogCollapse::kNewAtOnce) - 1));
  EXPECT_EQ(collapse.DueMs(start), int32_t(LogCollapse::kFirstMs));
  out.clear();
  collapse.Tick(start + LogCollapse::kFirstMs, out);
  const std::string held = std::to_string(1000 - LogCollapse::kNewAtOnce);
  EXPECT_EQ(out, (LogCollapse::Lines{{"not shown (too many different texts at once): " + held + " lines of " + held +
                                          " texts; the last: error on: f(999",
                                      true}}));
  out.clear();
  collapse.Meet("after the flood", start + LogCollapse::kNewEveryMs, out);
  EXPECT_EQ(out, (LogCollapse::Lines{{"after the flood", false}}));
}

// Repeats of texts said before never take a new text's turn: with every
// count line the pace allows spent, a new text is still said at once.
TEST(LogCollapse, ANewTextIsSaidAtOnceWhileCountsWaitForTheirPace) {
  LogCollapse collapse;
  LogCollapse::Lines out;
  uint32_t now = 0;
  for (int i = 0; i < 15; ++i) collapse.Meet(text_of("part ", i), now, out);
  // Each text met again a second later: its count due and said, until the
  // count pace is spent.
  for (int round = 0; round < 4; ++round) {
    now += 5000;
    for (int i = 0; i < 15; ++i) {
      collapse.Meet(text_of("part ", i), now, out);
      collapse.Meet(text_of("part ", i), now, out);
    }
    collapse.Tick(now, out);
  }
  EXPECT_GT(collapse.DueMs(now), 0) << "the counts wait for their pace";
  out.clear();
  collapse.Meet("a new one", now, out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), (LogCollapse::Line{"a new one", false}));
}

// The table keeps at most so many texts and bytes: the one met longest ago
// with nothing counted makes room (a held count is said first), and met
// again it is said afresh.
TEST(LogCollapse, TheTableIsBoundedAndEveryMeetingStillCounted) {
  LogCollapse collapse;
  std::vector<Said> said;
  uint64_t meetings = 0;
  uint32_t now = 0;
  const auto meet = [&](const std::string& text, uint32_t at) {
    LogCollapse::Lines out;
    collapse.Meet(text, at, out);
    ++meetings;
    for (LogCollapse::Line& line : out) said.push_back({at, line});
    return out;
  };
  // Texts said at their pace, each met again at once (a count held): more
  // than the table holds by count, then by bytes.
  for (size_t i = 0; i < LogCollapse::kMaxTexts + 10; ++i, now += LogCollapse::kNewEveryMs) {
    meet(text_of("short ", int(i)), now);
    meet(text_of("short ", int(i)), now + 10);
  }
  EXPECT_LE(collapse.TextsKept(), LogCollapse::kMaxTexts);
  EXPECT_EQ(meet("short 0", now).back(), (LogCollapse::Line{"short 0", false}));
  const std::string long_text(2000, 'x');
  for (size_t i = 0; i < 600; ++i, now += LogCollapse::kNewEveryMs) meet(long_text + std::to_string(i), now);
  EXPECT_LE(collapse.TextBytesKept(), LogCollapse::kMaxTextBytes);
  LogCollapse::Lines out;
  collapse.Flush(now, out);
  for (LogCollapse::Line& line : out) said.push_back({now, line});
  EXPECT_EQ(tally(said).Total(), meetings);
}

}  // namespace
