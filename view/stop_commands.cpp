// The story commands "movie" and "reset" (see stop_commands.h).
#include "view/stop_commands.h"

#include "audio/sound_channels.h"
#include "foundation/text.h"
#include "shell/game_script.h"
#include "shell/shell_commands.h"
#include "stage/stage_module.h"

namespace {

// The fields of "movie".
struct MovieWords {
  std::string name;
  bool skip = false;
};
constexpr auto kMovieFields = ScriptCommand::fields<MovieWords>(ScriptCommand::field<MovieWords>("name", &MovieWords::name),
                                                           ScriptCommand::field<MovieWords>("skip", &MovieWords::skip));

}  // namespace

void MovieCommand::Compile(Context& context, const Arg& words) {
  Param param;
  // The first word is the movie name, empty when there is none; a second word "skip" in any case
  // sets skip, and any other second word leaves it off.
  kMovieFields.Write(param, MovieWords{words.empty() ? std::string() : words[0],
                                  words.size() > 1 && equal_ascii_nocase(words[1], "skip")});
  context.Emit(param);
}

void MovieCommand::Execute(Instance&, Param& param) {
  // Sound stops before the movie plays.
  stop_all_sound();
  const MovieWords movie = kMovieFields.Read(param);
  play_movie(movie.name, movie.skip);
}

void ResetCommand::Compile(Context& context, const Arg&) {
  Param param;
  context.Emit(param);
}

void ResetCommand::Execute(Instance&, Param&) {
  // Sound stops first, then the stage is cleared, then the script is reset.
  stop_all_sound();
  the_stage().ClearAll();
  script_reset();
}
