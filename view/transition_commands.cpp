// The transition commands ".", "fade" and "wipe" (see transition_commands.h).
#include "view/transition_commands.h"

#include "foundation/error.h"
#include "foundation/text.h"
#include "storyscript/word_numbers.h"

namespace {

// The time used when no time, or none above 0, is given.
constexpr int32_t kDefaultMs = 500;

// The fields of "fade" (the time) and "wipe" (all three).
using C = ScriptCommand;
struct Fade {
  int32_t time = 0;
};
constexpr auto kFadeFields = C::fields<Fade>(C::field<Fade>("time", &Fade::time));
struct Wipe {
  int32_t time = 0;
  bool soft = false;
  std::string mask;
};
constexpr auto kWipeFields = C::fields<Wipe>(C::field<Wipe>("time", &Wipe::time),
                                             C::field<Wipe>("fade", &Wipe::soft), C::field<Wipe>("name", &Wipe::mask));

int32_t duration_of(const std::string& word) {
  const int32_t ms = seconds_to_ms(word);
  // For example "0" or a missing word gives 500 ms.
  return ms > 0 ? ms : kDefaultMs;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void ViewCommand::Compile(Context& context, const Arg& words) {
  // "." accepts no words: any word is a fatal compile error.
  if (!words.empty()) fatal_error("無効なパラメータ");
  Param param;
  context.Emit(param);
}

// NONE with 500 ms: if Prepare turns it into a crossfade, that crossfade lasts 500 ms.
void ViewCommand::Execute(Instance&, Param&) { RunTransition(ImageView::NONE, kDefaultMs, nullptr); }

void FadeCommand::Compile(Context& context, const Arg& words) {
  Param param;
  kFadeFields.Write(param, Fade{duration_of(words.empty() ? std::string() : words[0])});
  context.Emit(param);
}

void FadeCommand::Execute(Instance&, Param& param) {
  RunTransition(ImageView::FADE, kFadeFields.Read(param).time, nullptr);
}

void WipeCommand::Compile(Context& context, const Arg& words) {
  bool soft = false;
  int32_t ms = 0;
  std::string name;
  // Words come in any order: "fade" in any case makes the edge soft, a word starting with a digit
  // is the time, and any other word is the mask name, the last one winning.
  for (const std::string& word : words) {
    if (equal_ascii_nocase(word, "fade"))
      soft = true;
    else if (is_digit(word.c_str()[0]))
      ms = seconds_to_ms(word);
    else
      name = word;
  }
  // A wipe cannot compile without a mask name.
  if (name.empty()) fatal_error("マスクの指定が必要");
  Param param;
  kWipeFields.Write(param, Wipe{ms > 0 ? ms : kDefaultMs, soft, name});
  context.Emit(param);
}

void WipeCommand::Execute(Instance&, Param& param) {
  const Wipe wipe = kWipeFields.Read(param);
  // The mask name is passed on so RunTransition loads it before the first frame.
  RunTransition(wipe.soft ? ImageView::MASK_SOFT : ImageView::MASK, wipe.time, wipe.mask.c_str());
}
