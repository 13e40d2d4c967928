// The transition commands ".", "fade" and "wipe" (see transition_commands.h).
#include "view/transition_commands.h"

#include "foundation/error.h"
#include "foundation/text.h"
#include "storyscript/word_numbers.h"

namespace {

constexpr int32_t kDefaultMs = 500;

// The fields of "fade" (the time) and "wipe" (all three).
constexpr ScriptCommand::Number kTime{"time"}, kSoft{"fade"};
constexpr ScriptCommand::Text kMask{"name"};

int32_t duration_of(const std::string& word) {
  const int32_t ms = seconds_to_ms(word);
  return ms > 0 ? ms : kDefaultMs;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void ViewCommand::Compile(Context& context, const Arg& words) {
  if (!words.empty()) fatal_error("無効なパラメータ");
  Param param;
  context.Emit(param);
}

void ViewCommand::Execute(Instance&, Param&) { RunTransition(ImageView::NONE, kDefaultMs, nullptr); }

void FadeCommand::Compile(Context& context, const Arg& words) {
  Param param;
  param.Set(kTime, duration_of(words.empty() ? std::string() : words[0]));
  context.Emit(param);
}

void FadeCommand::Execute(Instance&, Param& param) {
  RunTransition(ImageView::FADE, param.Get(kTime), nullptr);
}

void WipeCommand::Compile(Context& context, const Arg& words) {
  bool soft = false;
  int32_t ms = 0;
  std::string name;
  for (const std::string& word : words) {
    if (equal_ascii_nocase(word, "fade"))
      soft = true;
    else if (is_digit(word.c_str()[0]))
      ms = seconds_to_ms(word);
    else
      name = word;
  }
  if (name.empty()) fatal_error("マスクの指定が必要");
  Param param;
  param.Set(kTime, ms > 0 ? ms : kDefaultMs);
  param.Set(kSoft, soft ? 1 : 0);
  param.Set(kMask, name);
  context.Emit(param);
}

void WipeCommand::Execute(Instance&, Param& param) {
  const int32_t ms = param.Get(kTime);
  const bool soft = param.Get(kSoft) != 0;
  const std::string name = param.Get(kMask);
  RunTransition(soft ? ImageView::MASK_SOFT : ImageView::MASK, ms, name.c_str());
}
