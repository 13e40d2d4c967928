// The messages of ERROR.txt in the test's working folder, time stamps cut.
#pragma once
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace test {

inline std::vector<std::string> logged_messages() {
  constexpr size_t kStamp = 18;  // "YY/MM/DD hh:mm:ss "
  std::string all = read_file("ERROR.txt");
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string line = all.substr(start, end - start);
    lines.push_back(line.size() >= kStamp ? line.substr(kStamp) : line);
  }
  return lines;
}

}  // namespace test
