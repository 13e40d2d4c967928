// File-system questions, folders and the two listings.
#include "foundation/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "foundation/codepage.h"
#include "foundation/file_replace.h"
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

// A listing is kept only once the folder's last change (its status time,
// which set_mtime moves too) is older than the time's tick: wait for that.
void wait_until_settled(const std::string& folder) {
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  const int64_t settled = (int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec) + 150'000'000;
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (int64_t{now.tv_sec} * 1000000000 + now.tv_nsec >= settled) break;
    usleep(5000);
  }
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
    // Both readings are offered, each opening the file; the CP932 one second.
    const strings readings = names_from_system(c.name);
    ASSERT_EQ(readings.size(), 2u) << c.name;
    EXPECT_EQ(readings[1], c.name);
    for (const std::string& reading : readings) EXPECT_TRUE(file_exists(reading)) << c.name;
  }
}

// Which engine names a name as listed has: valid UTF-8 reads as UTF-8 first,
// even where its bytes are CP932 half-width kana too (é is C3 A9, ﾃｩ).
TEST(FileSystem, ListedNamesReadAsUtf8First) {
  const struct {
    std::string listed;
    strings readings;  // as UTF-8 text
  } cases[] = {
      {"plain.txt", {"plain.txt"}},
      {utf8(u8"café.txt"), {utf8(u8"café.txt"), utf8(u8"cafﾃｩ.txt")}},
      // UTF-8 kanji are CP932 bytes too, though none an author would write.
      {utf8(u8"表示.txt"), {utf8(u8"表示.txt"), utf8(u8"陦ｨ遉ｺ.txt")}},
      {"\x95\x5C\x8E\xA6.txt", {utf8(u8"表示.txt")}},  // CP932 only
      {"\xC3\xBD" "01.txt", {utf8(u8"ý01.txt"), utf8(u8"ﾃｽ01.txt")}},
      {"caf\xE9.txt", {"caf\xE9.txt"}},  // neither: its bytes through the escape
  };
  for (const auto& c : cases) {
    strings readings;
    for (const std::string& reading : names_from_system(c.listed)) readings.push_back(cp932_to_utf8(reading));
    EXPECT_EQ(readings, c.readings) << c.listed;
    EXPECT_EQ(cp932_to_utf8(name_from_system(c.listed)), c.readings.front()) << c.listed;
  }
}

// A hub of calls into a big folder lists it once: the listing is kept while
// the folder's last-write time stays, and every change of the folder is seen.
TEST(FileSystem, AFolderListingIsKeptUntilTheFolderChanges) {
  mkdir("hub", 0777);
  // A real game's script folder of 10,000 names, made quickly as links.
  test::write_file("hub/scene0.txt", "x");
  for (int i = 1; i < 10000; ++i) ASSERT_EQ(symlink("scene0.txt", ("hub/scene" + std::to_string(i) + ".txt").c_str()), 0);
  set_mtime("hub", time(nullptr) - 3600);
  wait_until_settled("hub");
  const uint64_t before = folder_listings_read();
  for (int i = 0; i < 200; ++i) {
    EXPECT_FALSE(file_exists("hub\\missing.txt"));
    EXPECT_TRUE(file_exists("hub\\SCENE" + std::to_string(i) + ".TXT"));
  }
  EXPECT_EQ(folder_listings_read() - before, 1u);
  // Changes after the listing was kept: each is seen at once.
  test::write_file("hub/Added.txt", "x");
  EXPECT_TRUE(file_exists("hub\\added.TXT"));
  ASSERT_EQ(rename("hub/Added.txt", "hub/Renamed.txt"), 0);
  EXPECT_FALSE(file_exists("hub\\added.txt"));
  EXPECT_TRUE(file_exists("hub\\renamed.txt"));
  ASSERT_EQ(unlink("hub/Renamed.txt"), 0);
  EXPECT_FALSE(file_exists("hub\\renamed.txt"));
  // Another folder put in its place with the same time.
  set_mtime("hub", time(nullptr) - 3600);
  EXPECT_FALSE(file_exists("hub\\other.txt"));
  mkdir("next", 0777);
  test::write_file("next/Other.txt", "x");
  set_mtime("next", time(nullptr) - 3600);
  ASSERT_EQ(rename("hub", "old"), 0);
  ASSERT_EQ(rename("next", "hub"), 0);
  EXPECT_TRUE(file_exists("hub\\other.txt"));
  // A folder changed just now may change again within its time's tick: its
  // listing is read afresh, so a name added at once is found.
  mkdir("busy", 0777);
  EXPECT_FALSE(file_exists("busy\\late.txt"));
  test::write_file("busy/LATE.txt", "x");
  EXPECT_TRUE(file_exists("busy\\late.txt"));
}

// A tool that puts a folder's time back after changing it (cp -a, rsync -a,
// tar over a folder) leaves its time as it was, and a folder removed and made
// again may take the same inode: the kept listing must still not answer for
// the folder as it was.
TEST(FileSystem, AFolderWhoseTimeIsPutBackIsListedAfresh) {
  const struct {
    const char* what;
    bool remade;  // the folder removed and made again, not changed in place
  } cases[] = {{"changed in place", false}, {"made again", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("put_back");
    mkdir("put_back", 0777);
    test::write_file("put_back/FOO.txt", "x");
    const time_t kept_time = time(nullptr) - 3600;
    set_mtime("put_back", kept_time);
    wait_until_settled("put_back");
    const uint64_t before = folder_listings_read();
    EXPECT_EQ(system_path("put_back/foo.txt"), "put_back/FOO.txt");
    EXPECT_EQ(system_path("put_back/foo.txt"), "put_back/FOO.txt");
    EXPECT_EQ(folder_listings_read() - before, 1u);  // kept
    if (c.remade) {
      std::filesystem::remove_all("put_back");
      mkdir("put_back", 0777);
    } else {
      ASSERT_EQ(unlink("put_back/FOO.txt"), 0);
    }
    test::write_file("put_back/fOo.txt", "y");
    set_mtime("put_back", kept_time);
    EXPECT_EQ(system_path("put_back/foo.txt"), "put_back/fOo.txt");
  }
}

// A folder past the most entries kept (50,000), or of longer names than
// kept (8 MiB with their keys), is looked up all the same, listed on every miss as before.
TEST(FileSystem, AFolderTooLargeToKeepIsStillLookedUp) {
  mkdir("huge", 0777);
  // Links to one file: names are what the lookup lists, and links are quick
  // to make.
  test::write_file("huge/f0", "");
  for (int i = 1; i <= 50000; ++i) ASSERT_EQ(symlink("f0", ("huge/f" + std::to_string(i)).c_str()), 0);
  set_mtime("huge", time(nullptr) - 3600);
  wait_until_settled("huge");
  const uint64_t before = folder_listings_read();
  EXPECT_TRUE(file_exists("huge\\F49999"));
  EXPECT_FALSE(file_exists("huge\\missing"));
  EXPECT_EQ(folder_listings_read() - before, 2u);
  mkdir("long", 0777);
  const std::string stem(240, 'n');
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(symlink("../huge/f0", ("long/" + stem + std::to_string(i)).c_str()), 0);
  set_mtime("long", time(nullptr) - 3600);
  wait_until_settled("long");
  const uint64_t long_before = folder_listings_read();
  EXPECT_TRUE(file_exists("long\\" + std::string(240, 'N') + "19999"));
  EXPECT_FALSE(file_exists("long\\missing"));
  EXPECT_EQ(folder_listings_read() - long_before, 2u);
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

// The probe of a save folder opens a name a game folder may already hold: a
// symbolic link out of the folder must not be followed (the file it leads to
// emptied), a FIFO must not hold the program at its open.
TEST(FileSystem, SaveFolderProbeTouchesNothingItFindsUnderItsName) {
  const std::string outside = std::filesystem::absolute("outside.txt").string();
  const struct {
    const char* what;
    void (*make)(const std::string& probe, const std::string& outside);
  } cases[] = {
      {"a symbolic link to a file out of the folder",
       [](const std::string& probe, const std::string& to) { ASSERT_EQ(symlink(to.c_str(), probe.c_str()), 0); }},
      {"a FIFO", [](const std::string& probe, const std::string&) { ASSERT_EQ(mkfifo(probe.c_str(), 0600), 0); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string folder = "probe" + std::to_string(n++);
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    const std::string probe = folder + "/____testdata____";
    test::write_file(outside, "the player's file");
    c.make(probe, outside);
    std::atomic<bool> done{false};
    std::thread asked([&] {
      folder_takes_files(folder);
      done = true;
    });
    for (int i = 0; i < 300 && !done; ++i) usleep(10000);
    EXPECT_TRUE(done) << c.what << ": the probe still waits after 3 s";
    if (!done) close(open(probe.c_str(), O_RDONLY | O_NONBLOCK));  // lets a blocked open go
    asked.join();
    EXPECT_EQ(test::read_file(outside), "the player's file") << c.what;
  }
}
