// The declaration commands "var" and "def" (see def_commands.h).
#include "shell/def_commands.h"

#include "shell/game_script.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// Skips leading blanks, takes one optional sign, then adds digits until the first non-digit,
// wrapping in 32 unsigned bits. For example, "-12abc" gives 12, and 0u - 12 = 4294967284 casts
// back to -12; "4294967296" wraps to 0.
int32_t definition_value(const std::string& word) {
  size_t at = 0;
  while (at < word.size() && is_blank(word[at])) ++at;
  bool negative = false;
  if (at < word.size() && (word[at] == '+' || word[at] == '-')) negative = word[at++] == '-';
  uint32_t value = 0;
  for (; at < word.size() && word[at] >= '0' && word[at] <= '9'; ++at)
    value = value * 10u + static_cast<uint32_t>(word[at] - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

// A missing address word becomes an empty string, which Declare's address parsing rejects as a
// fatal error.
void VarCommand::Compile(Context&, const Arg& words) {
  const std::string address = words.empty() ? std::string() : words[0];
  strings names;
  if (words.size() > 1) names.assign(words.begin() + 1, words.end());
  game_script().Declare(address, names);
}

void DefCommand::Compile(Context&, const Arg& words) {
  const std::string name = words.empty() ? std::string() : words[0];
  // A "def" with no value word defines the constant as 0.
  game_script().DefineConstant(name, definition_value(words.size() > 1 ? words[1] : std::string()));
}
