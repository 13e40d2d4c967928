// Japanese literals compile to CP932 bytes.
#include <gtest/gtest.h>

#include <string>

// Literals in engine code are the CP932 bytes the data and the log use.
TEST(Charset, JapaneseLiteralsAreCp932Bytes) {
  EXPECT_EQ(std::string("ソ"), std::string("\x83\x5C"));
  EXPECT_EQ(std::string("表"), std::string("\x95\x5C"));
  EXPECT_EQ(std::string("ロードエラー"), std::string("\x83\x8D\x81\x5B\x83\x68\x83\x47\x83\x89\x81\x5B"));
}
