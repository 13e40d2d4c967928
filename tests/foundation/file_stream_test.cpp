// File streams: reading, writing, failures and large positions.
#include "foundation/file_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <stdexcept>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

// Returns the text of the std::runtime_error that f raises, or "(nothing raised)" when f returns
// normally; any other exception passes through to the test.
template <class F>
std::string runtime_error_of(F f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// Backslashes in a path act as folder separators, and name() keeps only the last part, "data.bin".
TEST(FileStream, WritesAndReadsBack) {
  mkdir("dir", 0777);
  {
    file_out out("dir\\data.bin");
    EXPECT_STREQ(out.name(), "data.bin");
    EXPECT_EQ(out.write("hello, world", 12), 12);
    EXPECT_EQ(out.tell(), 12);
    // "hello, " is 7 bytes, so writing 5 bytes at 7 overwrites "world" in place and the size stays
    // 12.
    out.seek(7);
    out.write("WORLD", 5);
    EXPECT_EQ(out.size(), 12);
  }
  EXPECT_EQ(test::read_file("dir/data.bin"), "hello, WORLD");
  file_in in("dir\\data.bin");
  EXPECT_STREQ(in.name(), "data.bin");
  EXPECT_EQ(in.size(), 12);
  char buf[20];
  in.skip(7);
  // After skipping 7 of 12 bytes, 5 remain, so a read asking for 20 returns 5.
  EXPECT_EQ(in.read(buf, 20), 5);
  EXPECT_EQ(std::string(buf, 5), "WORLD");
  // The end is no error: reads give 0, and past it rest goes negative.
  EXPECT_EQ(in.read(buf, 20), 0);
  EXPECT_EQ(in.rest(), 0);
  in.seek(20);
  EXPECT_EQ(in.read(buf, 20), 0);
  // rest() is size minus position: 12 - 20 gives -8.
  EXPECT_EQ(in.rest(), -8);
  in.seek(0);
  // A negative count reads nothing and leaves the position where it was.
  EXPECT_EQ(in.read(buf, -5), 0);
  EXPECT_EQ(in.tell(), 0);
}

// Each failure raises "FIO error: " followed by the file's last name part only, never its folders.
TEST(FileStream, FailuresNameTheFileOnly) {
  test::write_file("present.bin", "abc");
  mkdir("locked", 0555);
  mkdir("folder", 0777);
  ASSERT_EQ(mkfifo("fifo", 0666), 0);
  // Keeps a reader on the FIFO, so opening it to write would not fail at once.
  const int reader = open("fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {"missing file", [] { file_in in("nowhere\\missing.bin"); }, "FIO error: missing.bin"},
      {"folder", [] { file_in in("folder"); }, "FIO error: folder"},
      // Refused at once: opening a FIFO waits for a writer, for ever.
      {"FIFO read", [] { file_in in("fifo"); }, "FIO error: fifo (not a regular file)"},
      {"FIFO with a reader, written", [] { file_out out("fifo"); }, "FIO error: fifo (not a regular file)"},
      {"device", [] { file_in in("/dev/null"); }, "FIO error: null (not a regular file)"},
      {"missing folder", [] { file_out out("nowhere\\new.bin"); }, "FIO error: new.bin"},
      {"write-protected folder", [] { file_out out("locked\\new.bin"); }, "FIO error: new.bin"},
      {"seek before the start", [] { file_in in("present.bin"); in.seek(-1); }, "FIO error: present.bin"},
      {"skip before the start", [] { file_in in("present.bin"); in.skip(-4); }, "FIO error: present.bin"},
  };
  for (const Case& c : cases) {
    if (c.what == std::string("write-protected folder") && geteuid() == 0) continue;  // root writes anyway
    EXPECT_EQ(runtime_error_of(c.call), c.message) << c.what;
  }
  // Failures are also written to the error log, as the missing-file line shows.
  EXPECT_NE(test::read_file("ERROR.txt").find("FIO error: missing.bin"), std::string::npos);
  close(reader);
}

// Readers may share a file, but a writer is refused while any reader holds it, and readers are
// refused while a writer does.
TEST(FileStream, WriterTruncatesAndSharesWithNobody) {
  test::write_file("a.bin", "old contents");
  {
    file_in r1("a.bin"), r2("a.bin");  // readers share
    char c;
    EXPECT_EQ(r1.read(&c, 1), 1);
    EXPECT_EQ(r2.read(&c, 1), 1);
    // Both readers are still open here, so this writer is refused.
    EXPECT_EQ(runtime_error_of([] { file_out w("a.bin"); }), "FIO error: a.bin");
  }
  EXPECT_EQ(test::read_file("a.bin"), "old contents") << "a refused writer must not empty the file";
  // Opening a writer empties the file at once, before anything is written.
  file_out w("a.bin");
  EXPECT_EQ(test::read_file("a.bin"), "");
  EXPECT_EQ(runtime_error_of([] { file_in r("a.bin"); }), "FIO error: a.bin");
}

TEST(FileStream, SetFilePositionReachesBeyond4GiB) {
  // 5 GiB, 5368709120, needs more than 32 bits. Reading from offset + 2 leaves 4 of the 6 marker
  // bytes, "rker".
  const int64_t offset = int64_t{5} << 30;
  int fd = open("sparse.bin", O_WRONLY | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "marker", 6, offset), 6);
  close(fd);
  file_in in("sparse.bin");
  set_file_position(in, static_cast<uint64_t>(offset) + 2);
  char buf[8];
  EXPECT_EQ(in.read(buf, 8), 4);
  EXPECT_EQ(std::string(buf, 4), "rker");
  set_file_position(in, 0);
  EXPECT_EQ(in.tell(), 0);
}

TEST(FileStream, SetFilePositionOnAnEmptyFileInIsALogicError) {
  test::write_file("x.bin", "x");
  file_in in("x.bin");
  // With the held handle emptied, set_file_position raises a logic_error whose text is checked
  // exactly.
  in.held().reset();
  try {
    set_file_position(in, 0);
    ADD_FAILURE() << "nothing raised";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "logical error: operator smart_ptr<X>::*[98]");
  }
}

// No exact match exists, so the name is looked up ignoring case, while name() keeps the spelling
// asked for. The writer's "SCRIPT" folder likewise lands in "Script".
TEST(FileStream, MissingNameIsFoundIgnoringCase) {
  mkdir("Script", 0777);
  test::write_file("Script/Start.TXT", "x");
  file_in in("script\\start.txt");
  EXPECT_EQ(in.size(), 1);
  EXPECT_STREQ(in.name(), "start.txt");
  {
    file_out out("SCRIPT\\new.txt");
    out.write("y", 1);
  }
  EXPECT_EQ(test::read_file("Script/new.txt"), "y");
}

}  // namespace
