// "imgx": the drawing order of the slots, waiting for the next commit, or
// without words a clear queued on every actor slot. "filter": the colour
// filter given to actor images as they load.
#pragma once
#include "storyscript/command.h"

class ImgxCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};

class FilterCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};
