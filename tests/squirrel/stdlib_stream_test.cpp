// Byte buffers, file handles and file-name conversion under the blob and io libraries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sqstdpath.h"
#include "sqstdstream.h"
#include "squirrel/sqstdio.h"
#include "tests/support/temp_dir.h"

namespace {

// The VM whose allocator a blob's bytes come from.
struct BlobVm {
  HSQUIRRELVM v = sq_open(64);
  ~BlobVm() { sq_close(v); }
  operator HSQUIRRELVM() const { return v; }
};

std::string bytes(sqstd::Blob& b) { return std::string(reinterpret_cast<char*>(b.Data()), b.Len()); }

TEST(BlobBuffer, GrowsOnWriteAndReadsWhatIsLeft) {
  BlobVm vm;
  sqstd::Blob b(vm, 2);
  EXPECT_EQ(bytes(b), std::string(2, '\0'));
  EXPECT_EQ(b.Seek(1, SQ_SEEK_SET), 0);
  EXPECT_EQ(b.Write("xyz", 3), 3);
  EXPECT_EQ(bytes(b), std::string("\0xyz", 4));
  EXPECT_TRUE(b.EOS());
  // A short read takes what is there and moves to the end.
  char buf[8] = {};
  EXPECT_EQ(b.Seek(-2, SQ_SEEK_END), 0);
  EXPECT_EQ(b.Read(buf, 8), 2);
  EXPECT_EQ(std::string(buf, 2), "yz");
  EXPECT_EQ(b.Tell(), 4);
  EXPECT_EQ(b.Read(buf, 1), 0);
}

TEST(BlobBuffer, SeeksOutsideTheBufferFail) {
  BlobVm vm;
  sqstd::Blob b(vm, 4);
  struct Case {
    SQInteger offset, origin, result, tell;
  } cases[] = {
      {4, SQ_SEEK_SET, 0, 4}, {5, SQ_SEEK_SET, -1, 4}, {-1, SQ_SEEK_SET, -1, 4}, {-4, SQ_SEEK_CUR, 0, 0},
      {-1, SQ_SEEK_CUR, -1, 0}, {-4, SQ_SEEK_END, 0, 0}, {1, SQ_SEEK_END, -1, 0}, {0, 7, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(b.Seek(c.offset, c.origin), c.result) << c.offset << "/" << c.origin;
    EXPECT_EQ(b.Tell(), c.tell) << c.offset << "/" << c.origin;
  }
}

TEST(BlobBuffer, ResizeAndSwaps) {
  BlobVm vm;
  sqstd::Blob b(vm);
  b.Write("\1\2\3\4\5\6\7", 7);
  b.Swap2();
  EXPECT_EQ(bytes(b), "\2\1\4\3\6\5\7");  // a trailing odd byte stays
  b.Swap2();
  b.Swap4();
  EXPECT_EQ(bytes(b), "\4\3\2\1\5\6\7");
  // Growing really grows (zero-filled); shrinking pulls the position back.
  EXPECT_TRUE(b.Resize(9));
  EXPECT_EQ(b.Len(), 9);
  EXPECT_EQ(bytes(b).substr(7), std::string(2, '\0'));
  EXPECT_TRUE(b.Resize(3));
  EXPECT_EQ(b.Tell(), 3);
  EXPECT_FALSE(b.Resize(-1));
  EXPECT_FALSE(b.Resize(sqstd::kMaxBlobSize + 1));
  EXPECT_EQ(b.Len(), 3);
  sqstd::Blob empty(vm);
  EXPECT_NE(empty.Data(), nullptr);
}

TEST(FileHandle, ReadsWritesAndSeeksThroughTheCFunctions) {
  test::TempDir dir;
  std::string name = dir.file("f.bin");
  SQFILE f = sqstd_fopen(name.c_str(), "wb+");
  ASSERT_NE(f, nullptr);
  char data[] = "abcdef";
  EXPECT_EQ(sqstd_fwrite(data, 2, 3, f), 3);
  // Switching from writing to reading needs no seek of the caller's own.
  EXPECT_EQ(sqstd_fseek(f, 2, SQ_SEEK_SET), 0);
  char buf[8] = {};
  EXPECT_EQ(sqstd_fread(buf, 1, 2, f), 2);
  EXPECT_EQ(std::string(buf, 2), "cd");
  EXPECT_EQ(sqstd_fwrite(data, 1, 1, f), 1);
  EXPECT_EQ(sqstd_ftell(f), 5);
  EXPECT_EQ(sqstd_fread(buf, 1, 8, f), 1);
  EXPECT_EQ(sqstd_feof(f), 1);
  EXPECT_EQ(sqstd_fseek(f, -1, SQ_SEEK_SET), -1);
  EXPECT_EQ(sqstd_fseek(f, 0, 42), -1);
  EXPECT_EQ(sqstd_fflush(f), 0);
  EXPECT_EQ(sqstd_fclose(f), 0);
  EXPECT_EQ(test::read_file(name), "abcdaf");
  EXPECT_EQ(sqstd_fopen(dir.file("missing/x").c_str(), "rb"), nullptr);
}

SQInteger shouting_converter(const SQChar* text, SQBool ispath, SQChar* out, SQInteger outsize) {
  std::string r = std::string(ispath ? "path:" : "text:") + text + std::string(40, '!');
  if ((SQInteger)r.size() < outsize) std::memcpy(out, r.c_str(), r.size() + 1);
  return (SQInteger)r.size();
}

SQInteger refusing_converter(const SQChar*, SQBool, SQChar*, SQInteger) { return -1; }

TEST(FileNames, GoThroughTheHostsConverter) {
  // Without a converter, bytes pass as they are.
  EXPECT_EQ(sqstd::system_path("a\\x95\\b"), "a\\x95\\b");
  sqstd_setpathconverter(shouting_converter);
  // A result longer than the first buffer is asked for again.
  EXPECT_EQ(sqstd::system_path("a\\b"), "path:a\\b" + std::string(40, '!'));
  EXPECT_EQ(sqstd::system_text("echo"), "text:echo" + std::string(40, '!'));
  sqstd_setpathconverter(refusing_converter);
  EXPECT_EQ(sqstd::system_path("kept"), "kept");
  sqstd_setpathconverter(nullptr);
}

}  // namespace
