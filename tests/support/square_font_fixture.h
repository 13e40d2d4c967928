// Test suites that run on the tests' square font, made once per suite and
// added to fontconfig through the FreeType engine.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/freetype/freetype_font.h"
#include "tests/support/square_font.h"
#include "tests/support/temp_dir.h"

namespace test {

class SquareFontSuite : public testing::Test {
protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir;
    const std::string path = make_square_font(folder_->path());
    ASSERT_FALSE(path.empty()) << "python3-fonttools is needed";
    ASSERT_TRUE(add_font_file(path));
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static inline TempDir* folder_ = nullptr;
};

}  // namespace test
