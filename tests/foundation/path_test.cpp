// Engine paths taken apart and joined, trail bytes included.
#include "foundation/path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "表" is 95 5C: its trail byte has the backslash's value.
const std::string kHyo = "\x95\x5C";

// One input of a path function and the output it must give.
struct Case {
  std::string in, out;
};

// Exactly one final backslash is removed, never a slash. A 0x5C that is the trail byte of kHyo
// stays, and a last byte above 0x7F is kept as it is. "C:\\" loses its backslash and becomes "C:".
TEST(Path, TrailingBackslash) {
  const Case strip[] = {
      {"C:\\games\\", "C:\\games"}, {"C:\\", "C:"},      {"\\", ""},
      {"a\\\\", "a\\"},             {"a/", "a/"},        {"a" + kHyo, "a" + kHyo},
      {"", ""},                     {"a\x82", "a\x82"},
  };
  for (const Case& c : strip) EXPECT_EQ(strip_trailing_backslash(c.in), c.out) << c.in;
  // A backslash is added unless the path already ends in a real one, so "" becomes "\\". A trail
  // byte or a slash at the end does not count as one.
  const Case add[] = {
      {"", "\\"},           {"C:\\games", "C:\\games\\"}, {"C:\\games\\", "C:\\games\\"},
      {kHyo, kHyo + "\\"},  {"a/", "a/\\"},
  };
  for (const Case& c : add) EXPECT_EQ(add_trailing_backslash(c.in), c.out) << c.in;
}

// The name starts after the last real backslash, slash or drive colon. A path ending in a
// separator or in ".." has an empty name, for example "C:\\a\\.." gives "".
TEST(Path, FileName) {
  const Case cases[] = {
      {"C:\\a\\b.txt", "b.txt"}, {"b", "b"},           {"C:\\a\\", ""},
      {"C:\\a\\..", ""},         {"C:b.txt", "b.txt"}, {"a/b/c.png", "c.png"},
      {kHyo + "x.txt", kHyo + "x.txt"},  // the only 0x5C is a trail byte
      {"dir\\" + kHyo + ".bin", kHyo + ".bin"},
      {"a:b\\c:d", "c:d"},  // ':' past the drive is ordinary
  };
  for (const Case& c : cases) EXPECT_EQ(path_file_name(c.in), c.out) << c.in;
}

// The extension runs from the last dot of the file name, dot included. Dots in directory parts are
// ignored, so "a.d\\file" has none, and a name that is only ".cfg" is all extension.
TEST(Path, Extension) {
  const Case cases[] = {
      {"b.txt", ".txt"}, {"a.b.c", ".c"},  {"b", ""},       {"b.", "."},
      {".cfg", ".cfg"},  {"a.d\\file", ""}, {"C:\\a\\..", ""}, {"a.d/file", ""},
      {"*.dat", ".dat"}, {kHyo + ".x", ".x"},
  };
  for (const Case& c : cases) EXPECT_EQ(path_extension(c.in), c.out) << c.in;
}

// The directory keeps its separator, except when the root is all that remains: "C:\\" gives "C:".
// A path ending in a backslash drops its last component, so "C:\\a\\b\\" gives "C:\\a\\".
TEST(Path, Directory) {
  const Case cases[] = {
      {"C:\\a\\b.txt", "C:\\a\\"}, {"C:\\a\\b\\", "C:\\a\\"}, {"C:\\a", "C:\\"},
      {"C:\\", "C:"},              {"b.txt", ""},             {"C:b.txt", "C:"},
      {"\\", ""},                  {"a/b/c", "a/b/"},         {"x\\" + kHyo, "x\\"},
      {kHyo + "\\a", kHyo + "\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(path_directory(c.in), c.out) << c.in;
}

// A leading dot in the new extension is not doubled, and an empty extension removes the old one
// with its dot. ".." is a directory, so its name is empty and the result is "..\\.txt".
TEST(Path, ChangeExtension) {
  const struct {
    std::string path, extension, out;
  } cases[] = {
      {"script\\a.txt", "bin", "script\\a.bin"},
      {"a", "txt", "a.txt"},
      {"a.txt", ".png", "a.png"},
      {"a.txt", "", "a"},
      {"a.d\\file", "x", "a.d\\file.x"},
      {"..", "txt", "..\\.txt"},
      {"C:x.txt", "y", "C:x.y"},
      {"a/b.txt", "c", "a/b.c"},
      {kHyo + "\\a.txt", "b", kHyo + "\\a.b"},
  };
  for (const auto& c : cases) EXPECT_EQ(change_extension(c.path, c.extension), c.out) << c.path;
}

// A backslash is put between the parts only when the directory does not already end in a real one.
// An empty directory still gives a leading backslash.
TEST(Path, JoinPath) {
  const struct {
    std::string directory, name, out;
  } cases[] = {
      {"C:\\a", "b.dat", "C:\\a\\b.dat"},
      {"C:\\a\\", "b.dat", "C:\\a\\b.dat"},
      {"", "b.dat", "\\b.dat"},
      {kHyo, "b.dat", kHyo + "\\b.dat"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_path(c.directory, c.name), c.out) << c.directory;
}

TEST(Path, NoLengthLimit) {
  // The path is 400 + 1 + 300 + 4 = 705 bytes, and both results must come back whole.
  std::string long_dir(400, 'd');
  std::string path = long_dir + "\\" + std::string(300, 'n') + ".ext";
  EXPECT_EQ(path_file_name(path), std::string(300, 'n') + ".ext");
  EXPECT_EQ(path_directory(path), long_dir + "\\");
}

}  // namespace
