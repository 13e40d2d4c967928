// The image commands "img", "img0" to "img9": words to queued actions.
#include "stage/action_command.h"

#include <cctype>
#include <cstring>

#include "foundation/error.h"
#include "foundation/text.h"
#include "sqbind/squat.h"
#include "stage/stage_module.h"
#include "storyscript/word_numbers.h"

namespace {

// Default delay in milliseconds for a timed action; "slow" and "fast" scale from it, and Compile
// starts each statement with it.
constexpr int32_t kNormalSpeed = 250;

// The fields of an action, one per member of Action.
using C = ScriptCommand;
// Emit writes and Execute reads through this one table, so an instruction carries exactly these
// members of an Action.
constexpr auto kFields = C::fields<Action>(
    C::field<Action>("delay", &Action::delay), C::field<Action>("accel", &Action::accel),
    C::field<Action>("absolute", &Action::absolute), C::field<Action>("mx", &Action::mx),
    C::field<Action>("my", &Action::my), C::field<Action>("sx", &Action::sx), C::field<Action>("sy", &Action::sy),
    C::field<Action>("swing", &Action::swing), C::field<Action>("order", &Action::order),
    C::field<Action>("name", &Action::name), C::field<Action>("dir", &Action::dir));

// Only the word is folded to lower case, and only for ASCII, so prefix must be given in lower
// case; "Right2" matches "right".
bool starts_with_nocase(const std::string& word, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (word.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The count after a keyword prefix: missing or 0 counts as 1.
int64_t keyword_count(const std::string& word, size_t prefix) {
  // For example, "left3" reads 3, and a bare "left" reads 0, which becomes 1.
  const int32_t n = read_integer(word.substr(prefix));
  return n == 0 ? 1 : n;
}

// The sum is formed in 64 bits before clamp32 narrows it, so repeated counts cannot wrap around.
int32_t add_count(int32_t counter, int64_t n) { return clamp32(counter + n); }

}  // namespace

// An empty word passes every check and yields an action with no displacement, which Compile then
// emits as a pause of the current speed. ">2-" gives h=2 and v=1, so mx=100 and my=50.
bool parse_motion(Action& action, const std::string& word) {
  static const char symbols[] = "!@$<>-+[]^_";
  // The '\0' test is needed because strchr also finds the terminator.
  auto is_symbol = [](char c) { return c != '\0' && std::strchr(symbols, c); };
  // Only the first character decides whether the word is a motion; after that, a bad character is
  // fatal rather than a reason to return false.
  if (!word.empty() && !is_symbol(word[0])) return false;
  int32_t h = 0, v = 0, arc_h = 0, arc_v = 0, swing = 0;
  bool at_once = false;
  const char* p = word.c_str();
  const char* const end = p + word.size();
  while (p < end) {
    const char c = *p++;
    if (!is_symbol(c)) fatal_error("不正な記号");
    // A run of digits after a symbol is its count. At the end of the word, p points at the
    // terminator, which isdigit rejects.
    const int32_t n = std::isdigit(static_cast<unsigned char>(*p)) ? read_digits(p) : 1;
    switch (c) {
      case '>': h = add_count(h, n); break;
      case '<': h = add_count(h, -int64_t(n)); break;
      case '-': v = add_count(v, n); break;
      case '+': v = add_count(v, -int64_t(n)); break;
      case ']': arc_h = add_count(arc_h, n); break;
      case '[': arc_h = add_count(arc_h, -int64_t(n)); break;
      case '_': arc_v = add_count(arc_v, n); break;
      case '^': arc_v = add_count(arc_v, -int64_t(n)); break;
      case '$': swing = add_count(swing, n); break;
      case '@': at_once = true; break;
      default: break;  // '!': its count is read and nothing more
    }
  }
  // Moves and arcs use 50 units per step and swing uses 10, so "]3" gives sx=150 and "$2" gives
  // swing=20.
  action.mx = clamp32(int64_t(h) * 50);
  action.my = clamp32(int64_t(v) * 50);
  action.sx = clamp32(int64_t(arc_h) * 50);
  action.sy = clamp32(int64_t(arc_v) * 50);
  action.swing = clamp32(int64_t(swing) * 10);
  // '@' lands the motion at once instead of spreading it over the speed.
  if (at_once) action.delay = 0;
  return true;
}

// "center" must match exactly, while "right" and "left" may be in any case. "left2" gives x=-320.
bool parse_position(Action& action, const std::string& word) {
  int64_t x;
  if (word == "center")
    x = 0;
  else if (starts_with_nocase(word, "right"))
    x = 160 * keyword_count(word, 5);
  else if (starts_with_nocase(word, "left"))
    x = -160 * keyword_count(word, 4);
  else
    return false;
  action.mx = clamp32(x);
  action.my = 0;
  // Start turns this target into a displacement from the slot's base at the time the action runs.
  action.absolute = true;
  return true;
}

bool parse_order(Action& action, const std::string& word) {
  if (word == "clear") action.order = Action::CLEAR;
  else if (word == "front") action.order = Action::FRONT;
  else if (word == "back") action.order = Action::BACK;
  else return false;
  return true;
}

// The values follow Move::accel. Sine easing (0) has no word, and is only the starting value in
// Compile.
bool parse_accel(int32_t& accel, const std::string& word) {
  if (word == "flat") accel = 1;
  else if (word == "accel") accel = 2;
  else if (word == "decel") accel = 3;
  else return false;
  return true;
}

bool parse_speed(int32_t& speed, const std::string& word) {
  int64_t ms;
  if (word == "normal") {
    ms = kNormalSpeed;
  } else if (starts_with_nocase(word, "slow")) {
    // "slow2" gives 250 + 500 = 750.
    ms = kNormalSpeed + kNormalSpeed * keyword_count(word, 4);
  } else if (starts_with_nocase(word, "fast")) {
    // "fast-1" would divide by 0: it gets the fastest speed, as 0 does below.
    const int64_t divisor = keyword_count(word, 4) + 1;
    // A bare "fast" counts as 1 and gives 250/2 = 125; "fast300" gives 0.
    ms = divisor == 0 ? 0 : kNormalSpeed / divisor;
  } else {
    return false;
  }
  // A delay of 0 would land the action at once, so the fastest speed becomes 1 ms instead.
  speed = ms == 0 ? 1 : clamp32(ms);
  return true;
}

void ActionCommand::Emit(Context& context, const Action& action) {
  Param param;
  kFields.Write(param, action);
  context.Emit(param);
}

// With no words, the statement emits a single clear. Otherwise, each argument is first passed
// through the "ImageHook" script hook and then split on whitespace.
void ActionCommand::Compile(Context& context, const Arg& args) {
  if (args.empty()) {
    Action clear;
    clear.order = Action::CLEAR;
    return Emit(context, clear);
  }
  strings words;
  for (const std::string& arg : args)
    for (std::string& word : split_any(call_script_hook("ImageHook", arg), " \t\n\r"))
      words.push_back(std::move(word));

  // speed, easing and travel carry over to later words. travel, when nonzero, makes the next
  // position glide over that many ms, and keep applies to the next name only.
  int32_t speed = kNormalSpeed, easing = 0, travel = 0;
  bool keep = false;
  for (const std::string& word : words) {
    Action action;
    action.delay = speed;
    if (!word.empty() && word[0] == '/') {
      action.dir = word;
      action.delay = 0;
    } else if (parse_motion(action, word)) {
      action.accel = easing;
    } else if (parse_position(action, word)) {
      // travel is reset, so "to" covers a single position. Without "to", the position jumps at
      // once.
      action.delay = travel;
      action.accel = easing;
      travel = 0;
    } else if (parse_order(action, word)) {
      action.delay = 0;
    } else if (parse_accel(easing, word)) {
      continue;
    } else if (parse_speed(speed, word)) {
      // A speed word after "to" replaces the pending glide time: "to slow1 right" glides over 500
      // ms.
      if (travel != 0) travel = speed;
      continue;
    } else if (word == "to") {
      travel = speed;
      continue;
    } else if (word == "keep") {
      keep = true;
      continue;
    } else {
      action.name = word;
      // A new name comes to the front unless "keep" came before it.
      action.order = keep ? Action::NONE : Action::FRONT;
      action.delay = 0;
      keep = false;
    }
    Emit(context, action);
  }
}

// The decoded action joins the queue of this command's slot, and runs only when the stage starts
// that queue.
void ActionCommand::Execute(Instance&, Param& param) { the_stage().Queue(slot, kFields.Read(param)); }
