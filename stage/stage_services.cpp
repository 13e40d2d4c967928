/*
 * Keeps the installed shell pointer; shell_services returns it, or raises a logic error while none
 * is installed.
 */
#include "stage/stage_services.h"

#include "foundation/error.h"

namespace {

ShellServices* installed_shell = nullptr;

}  // namespace

void set_shell_services(ShellServices* shell) { installed_shell = shell; }

ShellServices& shell_services() {
  if (!installed_shell) logic_error_at("shell_services", __LINE__);
  return *installed_shell;
}
