// The image commands "img" (visual slot), "img0" (background) and "img1" to
// "img9" (actors): each word of a statement, after the game's "ImageHook",
// becomes one queued action of the slot, compiled into its own instruction.
#pragma once
#include <string>

#include "stage/image_action.h"
#include "storyscript/command.h"

class ActionCommand : public ScriptCommand {
public:
  explicit ActionCommand(int slot = 0) : slot(slot) {}
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
  static void Emit(Context& context, const Action& action);

  // Whose queue the instructions append to.
  int slot;
};

// Each fills its fields and returns true when the word is of its kind, and
// leaves everything alone otherwise. parse_motion raises "不正な記号" on a
// bad character after the first.
bool parse_motion(Action& action, const std::string& word);
bool parse_position(Action& action, const std::string& word);
bool parse_order(Action& action, const std::string& word);
bool parse_accel(int32_t& accel, const std::string& word);
bool parse_speed(int32_t& speed, const std::string& word);
