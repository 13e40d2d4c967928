// The story commands that show a change of the stage through a transition:
//   "."    (written ".." in a statement) commits the stage; the motions it
//          starts run their course, or with nothing timed and "Effect" on,
//          a 500 ms crossfade; takes no words
//   "fade" [seconds]: a crossfade to the stage with every action finished
//   "wipe" mask [seconds] [fade]: the same through a mask picture, with a
//          hard edge, or a soft one with the word "fade" (any case)
// Seconds are whole (a fraction is dropped); none, or 0 and less, give 500 ms.
#pragma once
#include "storyscript/command.h"
#include "view/image_view.h"

class ViewCommand : public ScriptCommand, public ViewBase {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};

class FadeCommand : public ScriptCommand, public ViewBase {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};

class WipeCommand : public ScriptCommand, public ViewBase {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};
