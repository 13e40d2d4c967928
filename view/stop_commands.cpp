// The story commands "movie" and "reset" (see stop_commands.h).
#include "view/stop_commands.h"

#include "audio/sound_channels.h"
#include "foundation/text.h"
#include "shell/game_script.h"
#include "shell/shell_commands.h"
#include "stage/image_port.h"

namespace {

// The fields of "movie".
constexpr ScriptCommand::Text kName{"name"};
constexpr ScriptCommand::Number kSkip{"skip"};

}  // namespace

void MovieCommand::Compile(Context& context, const Arg& words) {
  Param param;
  param.Set(kName, words.empty() ? std::string() : words[0]);
  param.Set(kSkip, words.size() > 1 && equal_ascii_nocase(words[1], "skip") ? 1 : 0);
  context.Emit(param);
}

void MovieCommand::Execute(Instance&, Param& param) {
  stop_all_sound();
  play_movie(param.Get(kName), param.Get(kSkip) != 0);
}

void ResetCommand::Compile(Context& context, const Arg&) {
  Param param;
  context.Emit(param);
}

void ResetCommand::Execute(Instance&, Param&) {
  stop_all_sound();
  clear_stage();
  script_reset();
}
