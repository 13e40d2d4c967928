// The story commands "movie" and "reset": both stop the story's sound first,
// and "reset" clears the stage, so they sit above the sound and the stage.
#pragma once
#include "storyscript/command.h"

// Stops the story's sound, then plays the movie (play_movie).
class MovieCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};

// Stops the story's sound, clears the stage and drops the story's locals.
class ResetCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};
