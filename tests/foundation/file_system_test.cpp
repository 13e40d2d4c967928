// File-system questions, folders and the two listings.
#include "foundation/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "foundation/file_stream.h"
#include "foundation/path.h"
#include "tests/support/bytes.h"
#include "tests/support/temp_dir.h"

using test::utf8;

namespace {

void set_mtime(const std::string& path, time_t seconds) {
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(FileSystem, TestsForFilesAndFolders) {
  mkdir("Folder", 0777);
  test::write_file("Folder/File.txt", "x");
  const struct {
    std::string path;
    bool directory, file;
  } cases[] = {
      {"Folder", true, false},
      {"Folder\\", true, false},
      {"folder", true, false},  // a missing exact name is looked up ignoring case
      {"Folder\\File.txt", false, true},
      {"FOLDER\\file.TXT", false, true},
      {"Folder\\File.txt\\", false, false},
      {"Folder\\missing", false, false},
      {"missing\\File.txt", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_directory(c.path), c.directory) << c.path;
    EXPECT_EQ(file_exists(c.path), c.file) << c.path;
  }
}

TEST(FileSystem, MakeDirectoryCreatesOneLevel) {
  EXPECT_TRUE(make_directory("new\\"));
  EXPECT_TRUE(is_directory("new"));
  EXPECT_FALSE(make_directory("new"));
  EXPECT_FALSE(make_directory("NEW")) << "names differing in case are one folder to the data";
  EXPECT_FALSE(make_directory("absent\\child"));
  EXPECT_FALSE(is_directory("absent"));
}

TEST(FileSystem, ChangeDirectoryEntersEngineNamedFolders) {
  const std::string start = std::filesystem::current_path();
  ASSERT_TRUE(make_directory("\x83\x5C\x83\x74\x83\x67"));  // ソフト
  mkdir(utf8(u8"ソフト/Inner").c_str(), 0777);
  EXPECT_FALSE(change_directory("missing"));
  EXPECT_FALSE(change_directory(""));
  EXPECT_EQ(std::filesystem::current_path(), start);
  // The trail byte 0x5C stays part of the name; a case-different name is found.
  ASSERT_TRUE(change_directory("\x83\x5C\x83\x74\x83\x67\\inner\\"));
  test::write_file("here.txt", "x");
  EXPECT_TRUE(change_directory(start));
  EXPECT_EQ(test::read_file(utf8(u8"ソフト/Inner/here.txt")), "x");
}

TEST(FileSystem, ListFilesSkipsDotNamesAndFoldersInByteOrder) {
  mkdir("d", 0777);
  for (const char* name : {"b.dat", "a.dat", ".x.dat", "C.DAT", "a.txt", "ab.dat"}) test::write_file(std::string("d/") + name, "");
  mkdir("d/c.dat", 0777);
  strings list = {"kept"};
  list_files(list, "d", "*.dat");
  EXPECT_EQ(list, (strings{"kept", "C.DAT", "a.dat", "ab.dat", "b.dat"}));

  strings some;
  list_files(some, "d\\", "?.DAT");
  EXPECT_EQ(some, (strings{"C.DAT", "a.dat", "b.dat"}));
  strings all;
  list_files(all, "d", "*.*");
  EXPECT_EQ(all.size(), 5u);

  strings none;
  list_files(none, "missing", "*.dat");
  list_files(none, "d", "*.png");
  EXPECT_TRUE(none.empty());
}

TEST(FileSystem, ListFilesByTimeNewestFirst) {
  mkdir("t", 0777);
  const struct {
    const char* name;
    time_t time;
  } files[] = {{"ten", 36000}, {"noon", 43200}, {"eleven", 39600}, {"b-same", 30000}, {"a-same", 30000}};
  for (const auto& f : files) {
    test::write_file(std::string("t/") + f.name, "");
    set_mtime(std::string("t/") + f.name, f.time);
  }
  strings list = {"kept"};
  list_files_by_time(list, "t", "*");
  EXPECT_EQ(list, (strings{"kept", "noon", "eleven", "ten", "a-same", "b-same"}));
  strings none;
  list_files_by_time(none, "missing", "*");
  EXPECT_TRUE(none.empty());
}

// "表" and "ソ" end in the trail byte 0x5C, which must not split the name.
TEST(FileSystem, Cp932NamesReachTheDiskAsUtf8AndListBack) {
  ASSERT_TRUE(make_directory("\x83\x5C\x83\x74\x83\x67"));  // ソフト
  {
    file_out out("\x83\x5C\x83\x74\x83\x67\\\x95\x5C\x8E\xA6.txt");  // ソフト\表示.txt
    EXPECT_STREQ(out.name(), "\x95\x5C\x8E\xA6.txt");
    out.write("ok", 2);
  }
  EXPECT_EQ(test::read_file(utf8(u8"ソフト/表示.txt")), "ok");
  strings list;
  list_files(list, "\x83\x5C\x83\x74\x83\x67", "*.txt");
  EXPECT_EQ(list, (strings{"\x95\x5C\x8E\xA6.txt"}));
  EXPECT_TRUE(file_exists(join_path("\x83\x5C\x83\x74\x83\x67", list[0])));
}

// Names as a Windows archive unpacks them: CP932 bytes on disk, in a folder
// of such a name too, in any ASCII case. The name in the engine's CP932
// reaches them; an exact name wins over one in other case, in UTF-8 or not.
TEST(FileSystem, Cp932NamesOnDiskAreFound) {
  const std::string soft = "\x83\x5C\x83\x74\x83\x67", shown = "\x95\x5C\x8E\xA6";  // ソフト, 表示
  ASSERT_EQ(mkdir(soft.c_str(), 0777), 0);
  test::write_file(soft + "/" + shown + ".TXT", "cp932 upper");
  test::write_file(soft + "/" + shown + ".txt", "cp932");
  test::write_file(soft + "/a.txt", "a");
  test::write_file(utf8(u8"表示.TXT"), "utf-8 upper");
  test::write_file(shown + ".txt", "cp932 beside utf-8");
  const struct {
    std::string name, bytes;
  } cases[] = {
      {soft + "\\" + shown + ".txt", "cp932"},
      {soft + "\\" + shown + ".Txt", "cp932 upper"},  // both in other case: the first in byte order
      {soft + "\\A.TXT", "a"},
      {shown + ".txt", "cp932 beside utf-8"},
      {shown + ".TXT", "utf-8 upper"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(file_exists(c.name)) << c.name;
    file_in in(c.name);
    std::string bytes(static_cast<size_t>(in.size()), '\0');
    in.read(bytes.data(), in.size());
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
  EXPECT_TRUE(is_directory(soft));
  EXPECT_FALSE(file_exists(soft + "\\" + shown));
  // As a folder lists them: the engine's name opens the same file.
  EXPECT_EQ(name_from_system(shown + ".txt"), shown + ".txt");
  EXPECT_EQ(name_from_system(utf8(u8"表示.txt")), shown + ".txt");
  EXPECT_EQ(name_from_system("plain.txt"), "plain.txt");
  const std::string latin1 = "caf\xE9.txt";  // neither UTF-8 nor CP932: kept through the escape
  test::write_file(latin1, "latin-1");
  EXPECT_NE(name_from_system(latin1), latin1);
  EXPECT_TRUE(file_exists(name_from_system(latin1)));
}

// CP932 names whose bytes also happen to be valid UTF-8 (pairs of half-width
// katakana such as ﾃｽ, C3 BD, which UTF-8 reads as a Latin letter): the
// engine's name still reaches the file, and lists back as a name that opens it.
TEST(FileSystem, Cp932NamesThatReadAsUtf8AreFound) {
  const struct {
    std::string name;
  } cases[] = {{"\xC3\xBD" "01.txt"}, {"\xD2\xB2.txt"}, {"\xC4\xB7\xCF\xB2.png"}};
  for (const auto& c : cases) {
    test::write_file(c.name, "kana");
    EXPECT_TRUE(file_exists(c.name)) << c.name;
    EXPECT_TRUE(file_exists(name_from_system(c.name))) << c.name;
  }
}

// A name CP932 cannot hold lists back in a form that opens the same file.
TEST(FileSystem, NamesOutsideCp932RoundTrip) {
  test::write_file(utf8(u8"café.txt"), "data");
  test::write_file(utf8(u8"\u301C.txt"), "wave");  // CP932 would read it as the full-width tilde
  strings list;
  list_files(list, ".", "*.txt");
  ASSERT_EQ(list.size(), 2u);
  for (const std::string& name : list) {
    file_in in(name);
    EXPECT_TRUE(in.size() == 4) << name;
  }
}

TEST(FileSystem, ExePathIsTheRunningProgram) {
  std::string path = exe_path();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(file_exists(path)) << path;
  std::string folder = path_directory(path);
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_TRUE(is_directory(folder));
  EXPECT_EQ(path_file_name(path), "foundation_tests");
}

}  // namespace

TEST(FileSystem, WriteAllDeliversEveryByteOrReportsFailure) {
  // More than a pipe holds, so the writer meets full pipes and short writes.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string data(300000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  std::string received;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) received.append(buf, size_t(n));
  });
  EXPECT_TRUE(write_all(fds[1], data.data(), data.size()));
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(received, data);
  EXPECT_TRUE(write_all(-1, data.data(), 0));
  EXPECT_FALSE(write_all(-1, data.data(), 1));
}
