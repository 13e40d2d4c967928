// The error log's collapse of repeated and flooding lines (see log_collapse.h).
#include "foundation/log_collapse.h"

#include <algorithm>
#include <tuple>

namespace {

// How far past `now` a tick lies, negative when it has passed.
int32_t from_now(uint32_t tick, uint32_t now) { return static_cast<int32_t>(tick - now); }

}  // namespace

// Refill runs first, so a token that has come due since the last call counts. Taking from a full
// pace restarts its clock: with 50 at once every 2000 ms, the 51st line in a burst is refused
// until 2000 ms after the burst's first line.
bool LogCollapse::Pace::Take(uint32_t now) {
  Refill(now);
  if (tokens == 0) return false;
  // A full pace starts its wait for the next line now.
  if (tokens == at_once) since = now;
  --tokens;
  return true;
}

// Unsigned subtraction keeps elapsed right across a tick wrap. For example, with every_ms 2000,
// elapsed 5000 and 3 tokens, it gains 2 and since advances 4000, so the 1000 ms left over count
// toward the next token. A full pace keeps no credit, since it is reset to now.
void LogCollapse::Pace::Refill(uint32_t now) {
  const uint32_t elapsed = now - since;
  if (elapsed < every_ms) return;
  const uint64_t gained = elapsed / every_ms;
  tokens = static_cast<uint32_t>(std::min<uint64_t>(at_once, tokens + gained));
  since = tokens == at_once ? now : since + static_cast<uint32_t>(gained * every_ms);
}

// Zero when a token is left or a refill is already due. Otherwise it is the rest of the interval,
// for example elapsed 1500 of 2000 gives 500.
uint32_t LogCollapse::Pace::WaitMs(uint32_t now) const {
  const uint32_t elapsed = now - since;
  return tokens != 0 || elapsed >= every_ms ? 0 : every_ms - elapsed;
}

// Each pace starts full with its clock at tick 0.
LogCollapse::LogCollapse()
    : new_pace_{kNewAtOnce, kNewEveryMs, kNewAtOnce, 0},
      count_pace_{kCountsAtOnce, kCountEveryMs, kCountsAtOnce, 0},
      urgent_pace_{kUrgentAtOnce, kUrgentEveryMs, kUrgentAtOnce, 0} {}

// next_order_ is kept, so texts met after a clear still order after earlier ones.
void LogCollapse::Clear() {
  pending_.clear();
  table_.clear();
  text_bytes_ = 0;
  held_ = Held{};
  unsaid_.clear();
  shapes_said_.clear();
  new_pace_.tokens = new_pace_.at_once;
  urgent_pace_.tokens = urgent_pace_.at_once;
  count_pace_.tokens = count_pace_.at_once;
}

void LogCollapse::Meet(std::string_view text, uint32_t now, Lines& out, bool ends_game) {
  const auto it = table_.find(text);
  // A turn free goes to a held text that matters more than this one.
  if (!unsaid_.empty()) {
    // The rank this text would have if held, so that held texts ranking before it are said first.
    // A text not yet in the table ranks after every held text with the same first three fields.
    const bool met_before = it != table_.end() && it->second.unsaid;
    const Rank mine{!ends_game, shapes_said_.contains(met_before ? it->second.shape : ShapeOf(text)), met_before,
                    met_before ? it->second.order : UINT64_MAX};
    SayUnsaid(now, out, mine);
  }
  // A new or still unsaid text needs a new-text turn. A game-ending error may also spend the
  // urgent pace.
  const bool turn = it == table_.end() || it->second.unsaid;
  if (turn && !(new_pace_.Take(now) || (ends_game && urgent_pace_.Take(now)))) {
    Hold(text, now);
    // held is a reference to the table's entry, so the fields set below persist until Flush, Clear
    // or MakeRoom drops the text.
    Seen& held = it == table_.end() ? Add(text, now, out) : it->second;
    held.ends_game |= ends_game;
    held.last = now;
    ++held.met;
    if (!held.unsaid) {
      held.unsaid = true;
      unsaid_.push_back(&held);
    }
    return;
  }
  if (turn) {
    // What was counted is said before something new, as the pace allows.
    SayCounts(now, true, false, out);
    SayFirst(it == table_.end() ? Add(text, now, out) : it->second, now, out, false);
    return;
  }
  Seen& seen = it->second;
  // With the pace spent, a text met after a long pause falls through to being counted.
  if (now - seen.last >= kPauseMs && new_pace_.Take(now)) {
    // After a long pause, said afresh: its own line, the intervals anew.
    SayCounts(now, true, false, out);
    if (seen.count != 0) SayCount(seen, now, out);
    DropSaid();
    seen.last = now;
    seen.interval = kFirstMs;
    SayText(seen, now, out);
    return;
  }
  seen.last = now;
  // Its meeting was already counted in the "not shown" line when it was said late, so it is not
  // counted twice.
  if (seen.owed) {
    seen.owed = false;
    return;
  }
  // pending_ holds exactly the texts with a nonzero count.
  if (seen.count++ == 0) pending_.push_back(&seen);
  // For example, a text said at tick 1000 with interval 1000 is due at 2000. Met at 1500, it is
  // only counted and waits for Tick.
  if (from_now(DueAt(seen), now) > 0 || !count_pace_.Take(now)) return;
  if (seen.count == 1) {
    // Due, and nothing else counted: the text itself, with its time.
    seen.count = 0;
    SayText(seen, now, out);
    seen.interval = std::min(seen.interval * 2, kLongestMs);
  } else {
    SayCount(seen, now, out);
  }
  DropSaid();
}

// This below-rank lets every held text compete, bounded only by the new-text pace.
void LogCollapse::Tick(uint32_t now, Lines& out) {
  SayUnsaid(now, out, Rank{true, true, true, UINT64_MAX});
  SayCounts(now, false, false, out);
}

// Counts go out whatever the pace, the first kFlushLines in first-said order. With 13 pending,
// that gives 10 count lines and one line summing the other 3.
void LogCollapse::Flush(uint32_t now, Lines& out) {
  std::vector<Seen*> all = pending_;
  std::sort(all.begin(), all.end(), [](const Seen* a, const Seen* b) { return a->order < b->order; });
  const size_t said = std::min(all.size(), kFlushLines);
  for (size_t i = 0; i < said; ++i) SayCount(*all[i], now, out);
  if (said < all.size()) {
    uint64_t times = 0;
    for (size_t i = said; i < all.size(); ++i) {
      times += all[i]->count;
      all[i]->count = 0;
    }
    out.push_back({"repeated " + std::to_string(times) + " times in all: " + std::to_string(all.size() - said) +
                       " more texts said above",
                   true});
  }
  pending_.clear();
  if (held_.lines != 0) SayHeld(now, out);
  // Texts never said are in the line above: met again, they are new.
  for (Seen* seen : unsaid_) {
    text_bytes_ -= seen->text->size();
    table_.erase(*seen->text);
  }
  unsaid_.clear();
}

// A due time already passed gives a negative value, clamped to 0. An empty count pace then pushes
// the wait out to its refill.
int32_t LogCollapse::DueMs(uint32_t now) const {
  if (!Holding()) return -1;
  int32_t left = INT32_MAX;
  if (!unsaid_.empty()) left = static_cast<int32_t>(new_pace_.WaitMs(now));
  for (const Seen* seen : pending_) left = std::min(left, from_now(DueAt(*seen), now));
  if (held_.lines != 0) left = std::min(left, from_now(held_.said + held_.interval, now));
  left = std::max<int32_t>(left, 0);
  if (count_pace_.tokens == 0) left = std::max(left, static_cast<int32_t>(count_pace_.WaitMs(now)));
  return left;
}

// Each run of digits becomes a single '#', so "slot 12 of 3" and "slot 7 of 45" share a shape.
size_t LogCollapse::ShapeOf(std::string_view text) {
  std::string shape;
  shape.reserve(text.size());
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    if (!digit) shape += c;
    else if (shape.empty() || shape.back() != '#') shape += '#';
  }
  return std::hash<std::string>{}(shape);
}

void LogCollapse::SayFirst(Seen& seen, uint32_t now, Lines& out, bool late) {
  if (seen.unsaid) {
    seen.unsaid = false;
    std::erase(unsaid_, &seen);
  }
  if (late) {
    // Its line stands for a meeting the "not shown" line counts: taken from
    // that line while it waits, else from the text's next meeting.
    if (held_.lines != 0) --held_.lines;
    else seen.owed = true;
  }
  // shapes_said_ stops growing at kMaxTexts, and later shapes then rank as never said.
  if (shapes_said_.size() < kMaxTexts) shapes_said_.insert(seen.shape);
  seen.last = now;
  SayText(seen, now, out);
}

// Each round says the least-ranked held text. It stops when the pace is spent or the best no
// longer ranks before below.
void LogCollapse::SayUnsaid(uint32_t now, Lines& out, const Rank& below) {
  while (!unsaid_.empty()) {
    new_pace_.Refill(now);
    if (new_pace_.tokens == 0) return;
    const auto rank = [&](const Seen* seen) {
      return Rank{!seen->ends_game, shapes_said_.contains(seen->shape), seen->met > 1, seen->order};
    };
    Seen* best = *std::min_element(unsaid_.begin(), unsaid_.end(),
                                   [&](const Seen* a, const Seen* b) { return rank(a) < rank(b); });
    if (!(rank(best) < below)) return;
    new_pace_.Take(now);
    SayFirst(*best, now, out, true);
  }
}

void LogCollapse::SayText(Seen& seen, uint32_t now, Lines& out) {
  out.push_back({*seen.text, false});
  seen.said = now;
}

// Each count line doubles the wait for the next: 1, 2, 4 … up to 60 seconds.
void LogCollapse::SayCount(Seen& seen, uint32_t now, Lines& out) {
  out.push_back({"repeated " + std::to_string(seen.count) + " times: " + *seen.text, true});
  seen.count = 0;
  seen.said = now;
  seen.interval = std::min(seen.interval * 2, kLongestMs);
}

void LogCollapse::SayHeld(uint32_t now, Lines& out) {
  // Kind hashes stop at kMaxTexts, hence "or more".
  const std::string kinds =
      std::to_string(held_.kinds.size()) + (held_.kinds.size() >= kMaxTexts ? " or more" : "");
  out.push_back({"not shown (too many different texts at once): " + std::to_string(held_.lines) + " lines of " +
                     kinds + " texts; the last: " + held_.last,
                 true});
  held_.lines = 0;
  held_.kinds.clear();
  held_.last.clear();
  held_.said = now;
  held_.ever_said = true;
  held_.interval = std::min(held_.interval * 2, kLongestMs);
}

void LogCollapse::SayCounts(uint32_t now, bool all, bool unpaced, Lines& out) {
  // nullptr stands for the "not shown" line.
  std::vector<Seen*> due;
  for (Seen* seen : pending_)
    if (all || from_now(DueAt(*seen), now) <= 0) due.push_back(seen);
  // nullptr in due stands for the "not shown" line, due on its own interval.
  if (held_.lines != 0 && (all || from_now(held_.said + held_.interval, now) <= 0)) due.push_back(nullptr);
  if (due.empty()) return;
  const auto due_at = [&](const Seen* seen) {
    return from_now(seen ? DueAt(*seen) : held_.said + held_.interval, now);
  };
  // When the pace cannot take all of them, the earliest due are kept.
  std::stable_sort(due.begin(), due.end(), [&](const Seen* a, const Seen* b) { return due_at(a) < due_at(b); });
  size_t taken = 0;
  while (taken < due.size() && (unpaced || count_pace_.Take(now))) ++taken;
  due.resize(taken);
  std::sort(due.begin(), due.end(), [](const Seen* a, const Seen* b) {
    // The "not shown" line sorts after every count.
    if (!a || !b) return b == nullptr && a != nullptr;
    return a->order < b->order;
  });
  for (Seen* seen : due) seen ? SayCount(*seen, now, out) : SayHeld(now, out);
  DropSaid();
}

void LogCollapse::Hold(std::string_view text, uint32_t now) {
  // The first "not shown" line, or one after a long quiet, starts again from the shortest
  // interval.
  if (held_.lines == 0 && (!held_.ever_said || now - held_.said >= kPauseMs)) {
    held_.said = now;
    held_.interval = kFirstMs;
  }
  ++held_.lines;
  if (held_.kinds.size() < kMaxTexts) held_.kinds.insert(std::hash<std::string_view>{}(text));
  // Only the first 2048 bytes of the last held text are kept for the line.
  held_.last.assign(text.data(), std::min(text.size(), size_t{2048}));
}

LogCollapse::Seen& LogCollapse::Add(std::string_view text, uint32_t now, Lines& out) {
  MakeRoom(text.size(), now, out);
  auto [it, added] = table_.emplace(std::string(text), Seen{});
  Seen& seen = it->second;
  // The text pointer refers to the map's key, which stays put across rehashing because
  // unordered_map nodes do not move.
  seen.text = &it->first;
  seen.order = next_order_++;
  seen.last = now;
  seen.shape = ShapeOf(text);
  text_bytes_ += text.size();
  return seen;
}

// A victim's count is said before it is erased, and it is taken out of unsaid_, so neither list
// keeps a pointer to an erased entry.
void LogCollapse::MakeRoom(size_t bytes, uint32_t now, Lines& out) {
  while (!table_.empty() && (table_.size() >= kMaxTexts || text_bytes_ + bytes > kMaxTextBytes)) {
    // The text met longest ago with nothing counted; failing that, the one met
    // longest ago, its count said first.
    auto victim = table_.end();
    for (auto it = table_.begin(); it != table_.end(); ++it) {
      if (victim == table_.end()) {
        victim = it;
        continue;
      }
      const Seen& a = it->second;
      const Seen& b = victim->second;
      // A text with nothing counted wins over one with a count. Between two alike, the one met
      // longer ago wins.
      if ((a.count == 0) != (b.count == 0) ? a.count == 0 : now - a.last > now - b.last) victim = it;
    }
    if (victim->second.count != 0) {
      SayCount(victim->second, now, out);
      DropSaid();
    }
    if (victim->second.unsaid) std::erase(unsaid_, &victim->second);
    text_bytes_ -= victim->first.size();
    table_.erase(victim);
  }
}

// This restores the rule that pending_ holds only texts with a nonzero count, after SayCount has
// zeroed some.
void LogCollapse::DropSaid() {
  std::erase_if(pending_, [](const Seen* seen) { return seen->count == 0; });
}
