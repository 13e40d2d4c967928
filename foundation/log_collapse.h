// The error log's collapse of repeated and flooding lines: which lines a text
// met at a moment gives, and which counts fall due. No files and no clock of
// its own (the caller passes the tick), so tests drive it as a table.
//
// Every text met is kept in a table with its count (up to kMaxTexts texts and
// kMaxTextBytes of them; the one met longest ago with nothing counted makes
// room). A text met again is counted; its count is said an interval after
// the text's last line (1 s, doubling with each line up to a minute); after a
// minute's pause a text is said afresh. Two paces bound the lines of any mix:
// new texts are said at once up to kNewAtOnce, then one each kNewEveryMs (one
// met past that is not said: it is counted in a "not shown" line, and said
// when met again with the pace free); count lines go out up to kCountsAtOnce
// at once, then one each kCountEveryMs, a count that has to wait growing
// meanwhile. Repeats never take a new text's turn, so a new text is said at
// once during any flood of repeats.
//
// A text held by the new-text pace joins the table unsaid: met again it is
// counted in the "not shown" line and takes no turn, so a cycle of many texts
// stops spending the pace. The next turn goes to the held text most likely
// to matter: one the game raised as an error (it may end the game), then one
// whose shape (the text with its numbers taken out) was never said, met only
// once, the oldest first. An error that ends the game passes the pace at once
// (its own small pace, kUrgentAtOnce then one each kUrgentEveryMs, bounds a
// flood of them).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class LogCollapse {
public:
  static constexpr uint32_t kFirstMs = 1000;
  static constexpr uint32_t kLongestMs = 60000;
  static constexpr uint32_t kPauseMs = 60000;
  static constexpr uint32_t kNewAtOnce = 50;
  static constexpr uint32_t kNewEveryMs = 2000;
  static constexpr uint32_t kCountsAtOnce = 20;
  static constexpr uint32_t kCountEveryMs = 2000;
  static constexpr uint32_t kUrgentAtOnce = 5;
  static constexpr uint32_t kUrgentEveryMs = 10000;
  // A flush (exit, another folder) says this many counts, the rest in one line.
  static constexpr size_t kFlushLines = 10;
  static constexpr size_t kMaxTexts = 4096;
  static constexpr size_t kMaxTextBytes = size_t{1} << 20;

  struct Line {
    std::string text;
    // A count: it belongs with the texts it counts (their folder's log).
    bool count = false;
    bool operator==(const Line&) const = default;
  };
  using Lines = std::vector<Line>;

  LogCollapse();
  // The lines that meeting `text` at `now` gives, in order, appended to out.
  // `ends_game`: an error raised to end the game, said past the new-text pace.
  void Meet(std::string_view text, uint32_t now, Lines& out, bool ends_game = false);
  // The counts due at `now`, as far as the pace lets them out.
  void Tick(uint32_t now, Lines& out);
  // Every count still held, whatever the pace.
  void Flush(uint32_t now, Lines& out);
  // Milliseconds until Tick has something to say, -1 when nothing is held.
  int32_t DueMs(uint32_t now) const;
  bool Holding() const { return !pending_.empty() || held_.lines != 0 || !unsaid_.empty(); }
  size_t TextsKept() const { return table_.size(); }
  size_t TextBytesKept() const { return text_bytes_; }
  // Forgets every text (a new log), the paces full again.
  void Clear();

private:
  struct Seen {
    const std::string* text = nullptr;  // the table's key
    uint64_t order = 0;                 // when first said: counts go out in this order
    uint32_t count = 0;                 // met since its last line
    uint32_t last = 0;                  // tick when last met
    uint32_t said = 0;                  // tick of its last line
    uint32_t interval = kFirstMs;       // after `said`, when its count is due
    // Held by the new-text pace, never said: waits in unsaid_ for a turn.
    bool unsaid = false;
    bool ends_game = false;
    bool owed = false;  // said late: its next meeting was counted already
    uint32_t met = 0;  // times met while unsaid
    size_t shape = 0;
  };
  // Lines let out at most `at_once` together, then one each `every_ms`.
  struct Pace {
    uint32_t at_once, every_ms;
    uint32_t tokens, since;
    bool Take(uint32_t now);
    void Refill(uint32_t now);
    uint32_t WaitMs(uint32_t now) const;
  };
  // New texts past their pace since the last "not shown" line.
  struct Held {
    uint32_t lines = 0;
    std::unordered_set<size_t> kinds;  // hashes, up to kMaxTexts
    std::string last;
    uint32_t said = 0, interval = kFirstMs;
    bool ever_said = false;
  };

  static uint32_t DueAt(const Seen& seen) { return seen.said + seen.interval; }
  void SayText(Seen& seen, uint32_t now, Lines& out);
  void SayCount(Seen& seen, uint32_t now, Lines& out);
  void SayHeld(uint32_t now, Lines& out);
  // Up to what the count pace allows (all of them when `unpaced`): the
  // counts due at `now` (any held count when `all`), earliest due first,
  // said in the order their texts were first said.
  void SayCounts(uint32_t now, bool all, bool unpaced, Lines& out);
  void Hold(std::string_view text, uint32_t now);
  // Which held text has the next turn, least first: not an error that ends
  // the game, its shape said before, met more than once, first met.
  using Rank = std::tuple<bool, bool, bool, uint64_t>;
  // Gives the new-text turns free at `now` to the held texts that rank
  // before `below`, the least first.
  void SayUnsaid(uint32_t now, Lines& out, const Rank& below);
  // `late`: said at a turn, not at a meeting.
  void SayFirst(Seen& seen, uint32_t now, Lines& out, bool late);
  static size_t ShapeOf(std::string_view text);
  Seen& Add(std::string_view text, uint32_t now, Lines& out);
  void MakeRoom(size_t bytes, uint32_t now, Lines& out);
  void DropSaid();

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, Seen, Hash, std::equal_to<>> table_;
  size_t text_bytes_ = 0;
  uint64_t next_order_ = 0;
  std::vector<Seen*> pending_;  // count != 0
  Held held_;
  std::vector<Seen*> unsaid_;
  std::unordered_set<size_t> shapes_said_;  // up to kMaxTexts
  Pace new_pace_, count_pace_, urgent_pace_;
};
