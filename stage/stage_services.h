// What the view needs from the game shell, installed at start-up; tests
// install fakes.
#pragma once
#include <cstdint>
#include <string>

class Image;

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

// There is no default shell: asking before one is installed is a logic error.
void set_shell_services(ShellServices* shell);
ShellServices& shell_services();
