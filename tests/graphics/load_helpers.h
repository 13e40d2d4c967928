// Loading bytes through Frames::Load, and the error-log lines a failing load
// leaves behind.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "tests/graphics/fixtures.h"
#include "tests/support/log_lines.h"

namespace test {

inline Frames load_bytes(const std::string& file, const std::string& name) {
  bytes_in in(file, name);
  Frames frames;
  frames.Load(in);
  return frames;
}

// The log lines of a load that must fail, from a fresh log.
inline std::vector<std::string> load_failure(const std::string& file, const std::string& name) {
  std::remove("ERROR.txt");
  try {
    load_bytes(file, name);
    ADD_FAILURE() << "loaded";
  } catch (const std::runtime_error& e) {
    std::vector<std::string> lines = logged_messages();
    if (!lines.empty()) {
      EXPECT_EQ(lines.back(), e.what());
    }
    return lines;
  }
  return {};
}

// The reader's own message when a load fails with exactly it and then
// "load error: NAME[...]"; otherwise a text saying what went wrong.
inline std::string reader_message(const std::string& file, const std::string& name) {
  std::vector<std::string> log = load_failure(file, name);
  if (log.size() != 2) return "log of " + std::to_string(log.size()) + " lines";
  if (log[1].rfind("load error: " + name + "[", 0) != 0) return "second line: " + log[1];
  return log[0];
}

}  // namespace test
