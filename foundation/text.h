// String utilities on byte strings (CP932 text). White space is exactly tab,
// line feed, vertical tab, form feed, carriage return and blank, tested byte
// by byte, so the full-width space 0x81 0x40 is never white space.
#pragma once
#include <string>
#include <vector>

using strings = std::vector<std::string>;

// printf-style, of any length; the result ends at its first zero byte.
std::string strformat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string trim(const std::string& text);
// Byte by byte with only ASCII letters folded, as names are CP932 bytes (the
// folding also meets trail bytes in the letter range).
bool equal_ascii_nocase(const std::string& a, const std::string& b);
// Cuts source at the first byte that is one of delimiters (byte by byte, so a
// delimiter of 0x40 or more also matches a trail byte): returns the trimmed
// part before it and leaves the trimmed part after it. With no delimiter the
// whole source comes back untrimmed and the source becomes empty.
std::string cut_word(std::string& source, const std::string& delimiters);
// The name some callers know cut_word by.
inline std::string cut_token(std::string& source, const std::string& delimiters) {
  return cut_word(source, delimiters);
}
// cut_word until nothing is left; empty words between delimiters stay.
strings split_any(const std::string& text, const std::string& delimiters);
// Lines at each line feed, each trimmed; a final line feed adds no line.
strings split_lines(const std::string& text);
