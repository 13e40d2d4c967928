// The script API's state, private to scriptapi/: made by
// script_api_module_init, gone at script_api_module_exit, so a second init
// starts afresh by construction.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "foundation/memory_stream.h"
#include "scriptapi/system_command.h"
#include "storyscript/command.h"
#include "view/image_view.h"

namespace ComSQ {

// A story command whose body is a Squirrel closure (com_object.cpp).
class Function final : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
  bool CouldTakeItems() const override { return !takes_items; }

  buffer_io closure;
  // function(args, items): the use reads item lines and heads a switch.
  bool takes_items = false;
};

}  // namespace ComSQ

struct ScriptApiState {
  // What the last Squirrel-defined story command ran from.
  std::string script_name;
  int32_t script_page = 0;
  // The screen object of the hand-driven transitions.
  ImageView view;
  // Entries never move: the command registry points at them.
  std::map<std::string, ComSQ::Function> com_functions;
  SystemCommand system_command;
};

// The running unit's state; unit_not_started(accessor) when it is not running.
ScriptApiState& script_api_state(const char* accessor);
