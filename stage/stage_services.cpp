#include "stage/stage_services.h"

#include "foundation/error.h"

namespace {

// Without a VM every function is missing, as with a script that lacks it.
class NoScriptHooks : public ScriptHooks {
public:
  std::string Call(const std::string& function, const std::string&) override {
    log_message("%s: the index '%s' does not exist", function.c_str(), function.c_str());
    return std::string();
  }
};

NoScriptHooks no_hooks;
ScriptHooks* installed_hooks = nullptr;
ShellServices* installed_shell = nullptr;

}  // namespace

void set_script_hooks(ScriptHooks* hooks) { installed_hooks = hooks; }

ScriptHooks& script_hooks() { return installed_hooks ? *installed_hooks : no_hooks; }

std::string call_script_hook(const std::string& function, const std::string& argument) {
  return script_hooks().Call(function, argument);
}

void set_shell_services(ShellServices* shell) { installed_shell = shell; }

ShellServices& shell_services() {
  if (!installed_shell) logic_error_at("shell_services", __LINE__);
  return *installed_shell;
}
