// The story commands "load" and "call" (see script_commands.h).
#include "storyscript/script_commands.h"

#include "foundation/text.h"

namespace {

// The fields of both commands: "load" has no tag.
struct Target {
  std::string file, tag;
};
using C = ScriptCommand;
constexpr auto kLoadFields = C::fields<Target>(C::field<Target>("file", &Target::file));
constexpr auto kCallFields =
    C::fields<Target>(C::field<Target>("file", &Target::file), C::field<Target>("tag", &Target::tag));

std::string first_word(const ScriptCommand::Arg& words) { return words.empty() ? std::string() : words[0]; }

}  // namespace

void LoadCommand::Compile(Context& context, const Arg& words) {
  Param param;
  kLoadFields.Write(param, Target{first_word(words), {}});
  context.Emit(param);
}

void LoadCommand::Execute(Instance& instance, Param& param) {
  // Replaces this instance, which its host keeps until the slice ends:
  // nothing may follow.
  instance.Jump(kLoadFields.Read(param).file);
}

void CallCommand::Compile(Context& context, const Arg& words) {
  std::string tag = first_word(words);
  const std::string file = cut_word(tag, "#");
  Param param;
  kCallFields.Write(param, Target{file, tag});
  context.Emit(param);
}

void CallCommand::Execute(Instance& instance, Param& param) {
  const Target target = kCallFields.Read(param);
  instance.Call(target.file);
  // The caller resumes at its own label once the called script has finished.
  instance.Goto(target.tag);
}

// The commands are the unit's whole state: the registry keeps them.
void script_commands_module_init() {
  register_kept_command<CallCommand>("call");
  register_kept_command<LoadCommand>("load");
}

void script_commands_module_exit() {
  unregister_kept_command("call");
  unregister_kept_command("load");
}
