// The messages of an ERROR.txt (by default the test's working folder's),
// time stamps cut.
#pragma once
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace test {

inline std::vector<std::string> logged_messages(const std::string& path = "ERROR.txt") {
  constexpr size_t kStamp = 18;  // "YY/MM/DD hh:mm:ss "
  std::string all = read_file(path);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string line = all.substr(start, end - start);
    lines.push_back(line.size() >= kStamp ? line.substr(kStamp) : line);
  }
  return lines;
}

// How many times each text was met, as log lines tell: a text's own line
// once, "repeated N times: TEXT" N times.
inline std::map<std::string, int> times_met(const std::vector<std::string>& lines) {
  std::map<std::string, int> met;
  for (const std::string& line : lines) {
    int count = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "repeated %d times: %n", &count, &used) == 1 && used > 0)
      met[line.substr(static_cast<size_t>(used))] += count;
    else
      ++met[line];
  }
  return met;
}

}  // namespace test
