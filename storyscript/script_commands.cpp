// The story commands "load" and "call" (see script_commands.h).
#include "storyscript/script_commands.h"

#include "foundation/text.h"

namespace {

// The fields of both commands.
constexpr ScriptCommand::Text kFile{"file"}, kTag{"tag"};

std::string first_word(const ScriptCommand::Arg& words) { return words.empty() ? std::string() : words[0]; }

LoadCommand& load_command() {
  static LoadCommand command;
  return command;
}

CallCommand& call_command() {
  static CallCommand command;
  return command;
}

}  // namespace

void LoadCommand::Compile(Context& context, const Arg& words) {
  Param param;
  param.Set(kFile, first_word(words));
  context.Emit(param);
}

void LoadCommand::Execute(Instance& instance, Param& param) {
  // Destroys this instance: nothing may follow.
  instance.Jump(param.Get(kFile));
}

void CallCommand::Compile(Context& context, const Arg& words) {
  std::string tag = first_word(words);
  const std::string file = cut_word(tag, "#");
  Param param;
  param.Set(kFile, file);
  param.Set(kTag, tag);
  context.Emit(param);
}

void CallCommand::Execute(Instance& instance, Param& param) {
  instance.Call(param.Get(kFile));
  // The caller resumes at its own label once the called script has finished.
  instance.Goto(param.Get(kTag));
}

void script_commands_module_init() {
  register_command("call", &call_command());
  register_command("load", &load_command());
}

void script_commands_module_exit() {
  unregister_command(&call_command());
  unregister_command(&load_command());
}
