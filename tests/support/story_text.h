// Story text of a real game's size, in CP932: pages of narration and
// dialogue, a comment at each scene. For tests and benchmarks of long
// scripts (a chapter of 155 KB is a real game's).
#pragma once
#include <cstddef>
#include <string>

#include "foundation/codepage.h"

namespace test {

inline std::string story_text(size_t bytes) {
  const std::string lines[] = {
      utf8_to_cp932("窓の外では、夕暮れの光が少しずつ街を染めていった。"),
      utf8_to_cp932("「そうだね。今日はここまでにしよう」"),
      utf8_to_cp932("彼女はそう言って、読みかけの本を静かに閉じた。"),
      utf8_to_cp932("「また明日」"),
  };
  std::string text;
  for (size_t line = 0; text.size() < bytes; ++line) {
    if (line % 40 == 0) text += "; scene " + std::to_string(line / 40) + "\n";
    text += lines[line % 4] + "\n";
    if (line % 4 == 3) text += "\n";
  }
  return text;
}

}  // namespace test
