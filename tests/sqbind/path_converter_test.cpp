// The engine's path converter under squirrel's io library: CP932 names with
// backslashes reach files stored under their UTF-8 names.
#include <gtest/gtest.h>

#include <string>

#include "squirrel/sqstdio.h"
#include "tests/sqbind/engine_paths.h"
#include "tests/support/vm_fixture.h"
#include "tests/support/temp_dir.h"

namespace sqbindtest {
namespace {

class EnginePaths : public VmTest {
  test::EnginePaths paths_;
};

TEST_F(EnginePaths, FilesOpenByTheirCp932Names) {
  test::TempDir dir;
  test::write_file(dir.file(reinterpret_cast<const char*>(u8"表示.txt")), "ok");
  std::string name = dir.path() + "\\" + "\x95\x5C\x8E\xA6.txt";
  SQFILE f = sqstd_fopen(name.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[4] = {};
  EXPECT_EQ(sqstd_fread(buf, 1, 4, f), 2);
  EXPECT_EQ(std::string(buf, 2), "ok");
  sqstd_fclose(f);
}

TEST_F(EnginePaths, DofileAndLoadfileRunScriptsFromCp932Names) {
  test::TempDir dir;
  // A UTF-8 signature before the code is skipped.
  test::write_file(dir.file(reinterpret_cast<const char*>(u8"表.nut")), "\xEF\xBB\xBF" "x <- 5; return x * 2;");
  test::write_file(dir.file("bad.nut"), "local = ;");
  // In a script literal the trail byte 0x5C of "表" is an escape and must be doubled.
  std::string name = dir.path() + "\\\\\x95\\\\.nut";
  EXPECT_EQ(RunString("return dofile(\"" + name + "\") + \" \" + x"), "10 5");
  EXPECT_EQ(RunString("local f = loadfile(\"" + name + "\"); x = 0; return typeof f + \" \" + f() + \" \" + x"),
            "function 10 5");
  EXPECT_EQ(RunString("try { loadfile(\"" + dir.file("bad.nut") + "\"); } catch(e) return \"caught\""), "caught");
}

}  // namespace
}  // namespace sqbindtest
