// The benchmarks' page: 400 characters of Japanese in CP932, a sentence
// repeated as a message window shows text.
#pragma once
#include <string>

#include "foundation/codepage.h"

namespace bench {

inline std::string page_text() {
  const std::string sentence = "「今日は、いい天気ですね……」と彼は言った。明日もきっと晴れるでしょう！";
  std::string text;
  size_t chars = 0;
  while (chars < 400) {
    for (char16_t code : char_codes(sentence)) {
      if (chars == 400) break;
      if (code > 0xFF) text += static_cast<char>(code >> 8);
      text += static_cast<char>(code & 0xFF);
      ++chars;
    }
  }
  return text;
}

}  // namespace bench
