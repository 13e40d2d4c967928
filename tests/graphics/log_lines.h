// The messages of ERROR.txt in the test's working folder, time stamps cut.
#pragma once
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace test {

inline std::vector<std::string> logged_messages() {
  std::string all = read_file("ERROR.txt");
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(all.substr(start + 18, end - start - 18));  // "YY/MM/DD hh:mm:ss "
  return lines;
}

}  // namespace test
