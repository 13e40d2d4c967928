// Input sent to a window from an X connection of the benchmark's own, as the
// server delivers a key or a button to the client: Ctrl and the first mouse
// button, pressed or released. Each call returns once the server has taken
// the event, so the time a program takes to see it can be read from then on.
#pragma once
#include <string>

namespace bench {

class SentInput {
public:
  // window: the id as xdotool prints it.
  SentInput(const std::string& display, const std::string& window);
  ~SentInput();
  SentInput(const SentInput&) = delete;
  SentInput& operator=(const SentInput&) = delete;

  bool Ctrl(bool press);
  bool Button(bool press);

private:
  bool Send(int type, unsigned detail, unsigned state);

  void* display_ = nullptr;
  unsigned long window_ = 0;
};

}  // namespace bench
