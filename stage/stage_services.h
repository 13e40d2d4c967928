// What the stage and the view above it need from the game shell and the
// Squirrel binding. Neither exists below the stage yet, so each job is a small
// interface here, installed at start-up; tests install fakes.
#pragma once
#include <cstdint>
#include <string>

class Image;

// Calls a function on the root table of the engine's Squirrel VM with one
// string argument. The result is the function's string return value, "" for
// anything else or a failed call; failures are logged by the caller of the
// VM, never raised. Used for "ImageHook" (compile time) and "OnImageAssign".
class ScriptHooks {
public:
  virtual std::string Call(const std::string& function, const std::string& argument) = 0;

protected:
  ~ScriptHooks() = default;
};

// The shell's message pump, input, skip mode, presentation and settings.
class ShellServices {
public:
  // False once the game quits. reset clears the input code first; a wait
  // other than 0 first waits that many ms (negative: without limit) for a
  // message.
  virtual bool PumpMessages(int32_t wait, bool reset) = 0;
  // 0 when none; 0xFF01 is the OK input.
  virtual uint32_t InputCode() = 0;
  virtual void CancelSkip() = 0;
  virtual bool InSkip() = 0;
  // Shows ScreenImage() in the window.
  virtual void PresentScreen() = 0;
  // The logical 1280 x 720 screen that PresentScreen shows.
  virtual Image& ScreenImage() = 0;
  // An integer setting of the game's "Config" table; 0 when missing.
  virtual int32_t GetConfig(const std::string& key) = 0;

protected:
  ~ShellServices() = default;
};

// Null restores the default: no Squirrel VM, so every hook call is logged as
// a missing function and gives "".
void set_script_hooks(ScriptHooks* hooks);
ScriptHooks& script_hooks();
// call_script_hook of the engine: the installed hooks' answer.
std::string call_script_hook(const std::string& function, const std::string& argument);

// There is no default shell: asking before one is installed is a logic error.
void set_shell_services(ShellServices* shell);
ShellServices& shell_services();
