// String utilities on CP932 byte strings (see text.h).
#include "foundation/text.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Whether char is signed or not, every byte of 0x80 or more falls outside these ranges, so CP932
// lead bytes are never white.
bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string strformat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // A null buffer only measures; args is spent by that call, so the copy drives the real write.
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    // One byte more for the terminator vsnprintf writes; a negative n, a format error, leaves the
    // result empty.
    out.assign(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, again);
    // 'ab%cd' with 0 gives 'ab'.
    out.resize(out.find('\0'));
  }
  va_end(again);
  return out;
}

std::string trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && is_white(text[begin])) ++begin;
  while (end > begin && is_white(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool equal_ascii_nocase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
    if (ca != cb) return false;
  }
  return true;
}

std::string cut_word(std::string& source, const std::string& delimiters) {
  // An empty delimiter set never cuts.
  size_t at = delimiters.empty() ? std::string::npos : source.find_first_of(delimiters);
  if (at == std::string::npos) {
    std::string word;
    word.swap(source);
    return word;
  }
  std::string word = trim(source.substr(0, at));
  source = trim(source.substr(at + 1));
  return word;
}

strings split_any(const std::string& text, const std::string& delimiters) {
  strings words;
  std::string rest = text;
  while (!rest.empty()) words.push_back(cut_word(rest, delimiters));
  return words;
}

strings split_lines(const std::string& text) {
  strings lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(trim(text.substr(start, end - start)));
    // Skipping the line feed lets start reach the size after a final one; a carriage return before
    // it is trimmed.
    start = end + 1;
  }
  return lines;
}
