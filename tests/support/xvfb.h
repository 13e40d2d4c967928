// An Xvfb server started by the test on a free display (the server picks it
// through -displayfd) and stopped with the fixture; root-window screenshots
// through xwd (ImageMagick for screens of other kinds). A missing Xvfb is a failure, not a skip.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test {

class Xvfb {
public:
  // screen: "WIDTHxHEIGHTxDEPTH", such as "1280x720x24".
  explicit Xvfb(const std::string& screen);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool running() const { return pid_ > 0 && !display_.empty(); }
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }
  // The whole screen as R, G, B bytes, top-down; empty on failure.
  std::vector<uint8_t> Screenshot(int32_t width, int32_t height) const;

private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace test
