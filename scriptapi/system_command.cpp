// The story command "system": Squirrel code compiled with the story script.
#include "scriptapi/system_command.h"

#include <cstring>

#include "foundation/codepage.h"
#include "foundation/error.h"
#include "pack/resource_loaders.h"
#include "sqbind/squat.h"

void SystemCommand::Compile(Context& context, const Arg& words) {
  const std::string location = context.Where();
  std::string text, source = location;
  if (words.empty()) {
    context.ReadText(text);
  } else {
    source += " " + words[0];
    // Compiles as empty code, but a misspelt name should not go unnoticed.
    if (!load_text_resource(text, "system", words[0].c_str()))
      log_message("%s: %s", source.c_str(), "file not found");
    // As an editor on Windows saves it: the signature is no code.
    if (looks_like_utf8(text)) log_message("%s: saved as UTF-8; Squirrel files are CP932", words[0].c_str());
    text.erase(0, utf8_signature_length(text));
  }
  Param param;
  {
    Squat::Section section(system_vm);
    HSQUIRRELVM vm = system_vm.vm;
    if (SQ_FAILED(sq_compilebuffer(vm, text.c_str(), std::strlen(text.c_str()), source.c_str(), SQTrue))) {
      system_vm.ReportError("Squat::Compile");
      // Stored in the closure's place: running it fails and is reported.
      sq_pushnull(vm);
    }
    system_vm.WriteValue(param);
  }
  context.Emit(param);
  if (words.empty()) context.BeginSwitch();
}

void SystemCommand::Execute(Instance& instance, Param& param) {
  int32_t result = 0;
  {
    Squat::Section section(system_vm);
    HSQUIRRELVM vm = system_vm.vm;
    system_vm.ReadValue(param);
    sq_pushroottable(vm);
    if (SQ_SUCCEEDED(sq_call(vm, 1, SQTrue, SQTrue))) result = system_vm.GetInt(-1, 0);
    else system_vm.ReportError("Squat::Call");
  }
  instance.SetResult(result);
}
