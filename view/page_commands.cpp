// The story commands "page" and "wait" (see page_commands.h).
#include "view/page_commands.h"

#include "foundation/timer.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "stage/stage_module.h"
#include "storyscript/word_numbers.h"
#include "view/image_view.h"

namespace {

// The field of "wait".
struct Wait {
  int32_t time = 0;
};
constexpr auto kWaitFields = ScriptCommand::fields<Wait>(ScriptCommand::field<Wait>("time", &Wait::time));

}  // namespace

void show_page() {
  Stage& stage = the_stage();
  stage.FinishActions();
  Image screen = screen_image();
  stage.Compose(screen);
  present_screen();
}

void PageCommand::Compile(Context& context, const Arg&) {
  Param param;
  context.Emit(param);
}

void PageCommand::Execute(Instance&, Param&) { show_page(); }

void WaitCommand::Compile(Context& context, const Arg& words) {
  Param param;
  kWaitFields.Write(param, Wait{seconds_to_ms(words.empty() ? std::string() : words[0])});
  context.Emit(param);
}

void WaitCommand::Execute(Instance&, Param& param) {
  const int32_t time = kWaitFields.Read(param).time;
  show_page();
  Timer timer;
  int32_t remaining = time;
  for (;;) {
    if (!story_wait(remaining)) return;
    // In 64 bits: a time near the limits must not wrap into a long wait.
    const int64_t left = int64_t{time} - static_cast<int32_t>(timer.Get());
    if (left < 0) return;
    remaining = clamp32(left);
  }
}
