// Xvfb for the screenshot tests (see xvfb.h).
#include "tests/support/xvfb.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace test {

Xvfb::Xvfb(const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  // The server writes its display number once it accepts connections; EOF
  // means it died.
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

namespace {

std::vector<uint8_t> output_bytes(const std::string& command) {
  std::vector<uint8_t> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(pipe);
  return out;
}

// The R, G, B bytes of an XWD dump of a 24-bit true-colour screen (32 bits a
// pixel, as Xvfb keeps it); empty for any other kind.
std::vector<uint8_t> xwd_rgb(const std::vector<uint8_t>& xwd, int32_t width, int32_t height) {
  std::vector<uint8_t> rgb;
  auto field = [&](size_t i) {
    const uint8_t* p = xwd.data() + 4 * i;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  };
  if (xwd.size() < 100) return rgb;
  const uint32_t header = field(0), format = field(2), w = field(4), h = field(5), order = field(7),
                 bits = field(11), line = field(12), red = field(14), green = field(15), blue = field(16),
                 colours = field(19);
  if (field(1) != 7 || format != 2 || bits != 32 || w != static_cast<uint32_t>(width) ||
      h != static_cast<uint32_t>(height) || red != 0xFF0000 || green != 0xFF00 || blue != 0xFF || line < 4 * w)
    return rgb;
  const size_t start = size_t{header} + size_t{colours} * 12;
  if (xwd.size() < start + size_t{line} * h) return rgb;
  rgb.resize(size_t{w} * h * 3);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      const uint8_t* p = xwd.data() + start + y * line + 4 * x;
      const uint32_t pixel = order == 0 ? uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]
                                        : uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
      uint8_t* to = &rgb[(y * w + x) * 3];
      to[0] = static_cast<uint8_t>(pixel >> 16), to[1] = static_cast<uint8_t>(pixel >> 8), to[2] = static_cast<uint8_t>(pixel);
    }
  return rgb;
}

}  // namespace

// xwd's own dump is read here: ImageMagick's conversion, the slow half of a
// screenshot on a busy machine, is left to screens of other kinds.
std::vector<uint8_t> Xvfb::Screenshot(int32_t width, int32_t height) const {
  const std::string dump = "xwd -root -silent -display " + display_;
  std::vector<uint8_t> out = xwd_rgb(output_bytes(dump), width, height);
  if (out.empty()) out = output_bytes(dump + " | convert xwd:- -depth 8 rgb:-");
  if (out.size() != static_cast<size_t>(width) * height * 3) out.clear();
  return out;
}

}  // namespace test
