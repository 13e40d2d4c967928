// The value serialiser: the byte format, round trips, and save data that is
// cut, damaged or hostile; and the stream over a script's file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/memory_stream.h"
#include "sqbind/sqfile_stream.h"
#include "sqbind/squat.h"
#include "tests/support/vm_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using sqbindtest::VmTest;
using Bytes = std::vector<uint8_t>;

class ValueTest : public VmTest {
protected:
  // The bytes of the value the code returns.
  Bytes Write(const std::string& code, bool* whole = nullptr) {
    Squat::Section section(system_vm);
    // The top is taken after Run, so it counts the returned value, and the check shows WriteValue
    // leaves that value in place.
    Run(code);
    const SQInteger top = sq_gettop(vm());
    buffer_io out;
    const bool ok = system_vm.WriteValue(out);
    if (whole) *whole = ok;
    EXPECT_EQ(sq_gettop(vm()), top) << "the writer leaves the stack as it was";
    return out.bytes();
  }
  // Reads the bytes and stores the value as the root slot "v".
  bool Read(const Bytes& bytes) {
    Squat::Section section(system_vm);
    const SQInteger top = sq_gettop(vm());
    memory_in in(bytes.data(), int32_t(bytes.size()));
    // The root table and key sit below the value ReadValue pushes, so newslot at -3 stores it as
    // ::v. A failed read still pushes a value, which is why tests check v == null after a false
    // return.
    sq_pushroottable(vm());
    sq_pushstring(vm(), "v", -1);
    const bool ok = system_vm.ReadValue(in);
    EXPECT_EQ(sq_gettop(vm()), top + 3) << "exactly one value is pushed";
    sq_newslot(vm(), -3, SQFalse);
    return ok;
  }
};

// Four bytes, lowest first: tag(0x08000040) gives 40 00 00 08; i32 lays out a signed count the
// same way, so -1 gives FF FF FF FF.
Bytes tag(uint32_t t) { return {uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16), uint8_t(t >> 24)}; }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes i32(int32_t v) { return tag(uint32_t(v)); }

TEST_F(ValueTest, ValuesHaveTheirExactBytes) {
  struct Case {
    const char* code;
    Bytes bytes;
  };
  // An array is its tag and count, then each index and value as tagged entries: [10, "x"] writes
  // count 2, then 0, 10, 1, "x". An instance and a native function write a tag alone.
  const Case cases[] = {
      {"return 7;", {0x02, 0x00, 0x00, 0x05, 0x07, 0x00, 0x00, 0x00}},
      {"return true;", {0x08, 0x00, 0x00, 0x01, 0x01}},
      {"return false;", {0x08, 0x00, 0x00, 0x01, 0x00}},
      {"return null;", {0x01, 0x00, 0x00, 0x01}},
      {"return 1.5;", {0x04, 0x00, 0x00, 0x05, 0x00, 0x00, 0xC0, 0x3F}},
      {"return \"abc\";", {0x10, 0x00, 0x00, 0x08, 0x03, 0x61, 0x62, 0x63}},
      {"return {};", {0x20, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00}},
      {"return [10, \"x\"];", tag(0x08000040) + i32(2) + tag(0x05000002) + i32(0) + tag(0x05000002) + i32(10) +
                                  tag(0x05000002) + i32(1) + Bytes{0x10, 0x00, 0x00, 0x08, 0x01, 'x'}},
      {"class C {} return C();", tag(0x0A008000)},
      {"return print;", tag(0x08000200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Write(c.code), c.bytes);
  }
}

TEST_F(ValueTest, ValuesComeBackEqual) {
  Run("class C {}\n"
      "original <- {i = -5, f = 2.5, s = \"text\", b = false, n = null, a = [1, [2, \"two\"], {k = 3}],\n"
      "  obj = C(), [7] = \"seven\", t = {}};");
  // The instance under obj reads back as null, while the integer key 7 and the nested arrays and
  // tables come back with their values.
  ASSERT_TRUE(Read(Write("return original;")));
  EXPECT_EQ(RunString(
                "local a = v.a; return v.i + \",\" + v.f + \",\" + v.s + \",\" + v.b + \",\" + (v.n == null) +\n"
                "  \",\" + a[0] + a[1][1] + a[2].k + \",\" + (v.obj == null) + \",\" + v[7] + \",\" + v.t.len();"),
            "-5,2.5,text,false,true,1two3,true,seven,0");
}

TEST_F(ValueTest, StringsAreCutAt255BytesAndTheirFirstNul) {
  // Three hundred digits cycle 0 to 9, but only the tag, a length byte of 255 and the first 255
  // characters are written, so the string read back ends with "01234" from index 250.
  const Bytes bytes = Write("local s = \"\"; for (local i = 0; i < 300; i++) s += (i % 10).tostring(); return s;");
  ASSERT_EQ(bytes.size(), 4u + 1 + 255);
  EXPECT_EQ(bytes[4], 255);
  ASSERT_TRUE(Read(bytes));
  EXPECT_EQ(RunInt("return v.len();"), 255);
  EXPECT_EQ(RunString("return v.slice(250);"), "01234");
  // The embedded NUL cuts "ab\0cd" to length 2, and nothing after it is written.
  EXPECT_EQ(Write("return \"ab\\x0\" + \"cd\";"), (Bytes{0x10, 0x00, 0x00, 0x08, 0x02, 'a', 'b'}));
}

TEST_F(ValueTest, ASharedTableComesBackAsTwoTables) {
  // The table reached through a and b is written twice, so after reading, setting v.a.x leaves
  // v.b.x at 1.
  ASSERT_TRUE(Read(Write("local t = {x = 1}\nreturn {a = t, b = t};")));
  EXPECT_EQ(RunInt("v.a.x = 5; return v.b.x;"), 1);
}

TEST_F(ValueTest, ASelfContainingValueIsWrittenWithNullInItsPlace) {
  Run("loop <- {name = \"me\"}\nloop.self <- loop\nloop.list <- [1, loop];");
  ASSERT_TRUE(Read(Write("return loop;")));
  // Both the self slot and the list's second entry become null, while the other entries keep their
  // values.
  EXPECT_EQ(RunString("return v.name + (v.self == null) + (v.list[1] == null) + v.list[0];"), "metruetrue1");
  const auto lines = log();
  ASSERT_EQ(lines.size(), 1u) << "logged once per value";
  EXPECT_EQ(lines[0], "Squat::WriteValue: a value contains itself");
}

TEST_F(ValueTest, DeepNestingIsCapped) {
  ASSERT_TRUE(Read(Write("local a = []; local top = a; for (local i = 0; i < 200; i++) { local b = []; a.append(b); a = b; } return top;")));
  // The 200 nested arrays come back as 128: the counting loop stops at the null written where the
  // 129th level would be.
  EXPECT_EQ(RunInt("local n = 0; for (local a = v; a != null; a = a[0]) n++; return n;"), 128);
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0], "Squat::WriteValue: values nested too deep");
  // Hand-made data nested deeper than the writer ever goes ends the data.
  Bytes deep;
  // Each level is an array of count 1 whose one pair is index 0 and the next array; 129 levels and
  // a final null are one level beyond the writer's 128, so the read fails and v is null.
  for (int i = 0; i < 129; ++i) deep = deep + tag(0x08000040) + i32(1) + tag(0x05000002) + i32(0);
  deep = deep + tag(0x01000001);
  EXPECT_FALSE(Read(deep));
  EXPECT_EQ(RunInt("return v == null ? 1 : 0;"), 1);
}

TEST_F(ValueTest, DamagedDataGivesNullWithoutHugeAllocations) {
  const Bytes whole = Write("return {a = [1, 2.5, \"three\", {b = true}], c = function(x) { return x * 2; }};");
  ASSERT_TRUE(Read(whole));
  // Every cut of the data: nothing is made up from bytes that were not there.
  for (size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    // Each prefix, from empty to one byte short, fails and stores null.
    EXPECT_FALSE(Read(Bytes(whole.begin(), whole.begin() + n)));
    EXPECT_EQ(RunInt("return v == null ? 1 : 0;"), 1);
  }
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"negative array count", tag(0x08000040) + i32(-1)},
      {"negative table count", tag(0x0A000020) + i32(-5)},
      {"huge array count", tag(0x08000040) + i32(0x7FFFFFFF) + tag(0x01000001) + tag(0x01000001)},
      {"huge table count", tag(0x0A000020) + i32(0x10000000)},
      {"count beyond the bytes", tag(0x08000040) + i32(3) + tag(0x05000002) + i32(0) + tag(0x05000002) + i32(0)},
      // The inner array may not claim the bytes its parent's second entry needs.
      {"counts together beyond the bytes",
       tag(0x08000040) + i32(2) + tag(0x05000002) + i32(0) + tag(0x08000040) + i32(2) + tag(0x01000001) +
           tag(0x01000001) + tag(0x01000001) + tag(0x01000001)},
      {"nested damage spoils the whole", tag(0x0A000020) + i32(1) + Bytes{0x10, 0, 0, 8, 1, 'k'} + tag(0x08000040) +
                                             i32(-1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Read(c.bytes));
    EXPECT_EQ(RunInt("return v == null ? 1 : 0;"), 1);
  }
}

TEST_F(ValueTest, RefusedEntriesAndUnknownTagsAreDropped) {
  // A null key, an index outside the array and an unknown tag.
  const Bytes bytes = tag(0x0A000020) + i32(3) + tag(0x01000001) + i32(0) + Bytes{0x10, 0, 0, 8, 1, 'k'} +
                      tag(0x12345678) + Bytes{0x10, 0, 0, 8, 1, 'a'} + tag(0x08000040) + i32(1) +
                      tag(0x05000002) + i32(9) + tag(0x05000002) + i32(1);
  // The read still succeeds. The null-keyed pair is dropped, k is kept with null for its unknown
  // tag, and a keeps its length 1 with a[0] null because index 9 is refused; hence len 2.
  ASSERT_TRUE(Read(bytes));
  EXPECT_EQ(RunString("return v.len() + \",\" + (v.k == null) + \",\" + v.a.len() + \",\" + (v.a[0] == null);"),
            "2,true,1,true");
}

TEST_F(ValueTest, ClosuresKeepTheirCodeAndRefusedOnesReadAsNull) {
  // A default parameter's value belongs to the closure, not its code: the
  // closure comes back, the default as null.
  ASSERT_TRUE(Read(Write("local y = 2; return [function(x = 3) { return typeof x; }, 5];")));
  // 4 is passed as an integer. The call with no argument gets null because the default 3 was not
  // written, and the 5 after the closure still reads in its place.
  EXPECT_EQ(RunString("return v[0](4) + \",\" + v[0]() + \",\" + v[1];"), "integer,null,5");
  EXPECT_TRUE(log().empty());
  // Closure bytes our reader refuses: null keeps the table's pairs in step.
  const Bytes bad = tag(0x0A000020) + i32(1) + Bytes{0x10, 0, 0, 8, 1, 'f'} + tag(0x08000100) + Bytes{0xFB, 0xFA};
  Read(bad);
  EXPECT_EQ(RunString("return typeof v == \"table\" ? (v.f == null) + \"\" : typeof v;"), "true");
}

TEST_F(ValueTest, AShortWriteIsReported) {
  class Tight : public buffer_io {
  public:
    int32_t write(const void* src, int32_t count) override {
      // Accepts at most six bytes in all and reports the shorter count; the three-element array
      // needs more, since its tag and count alone take eight.
      const int32_t room = std::max(0, std::min(count, 6 - size()));
      return buffer_io::write(src, room);
    }
  };
  Run("return [1, 2, 3];");
  Tight out;
  EXPECT_FALSE(system_vm.WriteValue(out));
  sq_pop(vm(), 1);
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0], "Squat::WriteValue: write error");
}

TEST_F(ValueTest, AnEmptyStackSavesAsNull) {
  Squat::Section section(system_vm);
  sq_settop(vm(), 0);
  buffer_io out;
  EXPECT_TRUE(system_vm.WriteValue(out));
  EXPECT_EQ(out.bytes(), tag(0x01000001));
  EXPECT_EQ(sq_gettop(vm()), 0);
}

SQInteger save_value(HSQUIRRELVM v) {
  SQFILE file;
  // Argument 2 must be a script file; otherwise -1, SQ_ERROR, fails the call.
  if (SQ_FAILED(sqstd_getfile(v, 2, &file))) return -1;
  sqfile_stream stream(file);
  Squat squat(v, false);
  // Argument 3, the value to save, is pushed to the top, where WriteValue takes it from.
  sq_push(v, 3);
  squat.WriteValue(stream);
  return 0;
}

SQInteger load_value(HSQUIRRELVM v) {
  SQFILE file;
  if (SQ_FAILED(sqstd_getfile(v, 2, &file))) return -1;
  sqfile_stream stream(file);
  Squat squat(v, false);
  squat.ReadValue(stream);
  // Returning 1 makes the value ReadValue pushed the function's result.
  return 1;
}

TEST_F(ValueTest, AClosureSavedToAScriptsFileRunsAgain) {
  // With SQ_MATCHTYPEMASKSTRING the parameter count follows the mask: ".x." is this, an instance
  // (the file) and any value, while ".x" is this and the file.
  Native("SaveValue", save_value, ".x.", SQ_MATCHTYPEMASKSTRING);
  Native("LoadValue", load_value, ".x", SQ_MATCHTYPEMASKSTRING);
  // 42 is 21 doubled by the closure read back from the file, so its code survived the round trip.
  EXPECT_EQ(RunInt("local f = file(\"value.sav\", \"wb\");\n"
                   "SaveValue(f, {twice = function(x) { return x * 2; }, n = 21});\n"
                   "f = null;\n"  // the file closes when released
                   "f = file(\"value.sav\", \"rb\");\n"
                   "local t = LoadValue(f);\n"
                   "return t.twice(t.n);"),
            42);
}

TEST_F(ValueTest, FileStreamMeasuresWithoutMoving) {
  test::write_file("data.bin", "0123456789");
  SQFILE file = sqstd_fopen("data.bin", "rb");
  ASSERT_NE(file, nullptr);
  {
    sqfile_stream stream(file);
    char c[4] = {};
    // Reading 3 bytes moves to offset 3; size and rest measure without moving it: 10 bytes in all,
    // 7 left.
    EXPECT_EQ(stream.read(c, 3), 3);
    EXPECT_EQ(stream.size(), 10);
    EXPECT_EQ(stream.tell(), 3);
    EXPECT_EQ(stream.rest(), 7);
    // Skipping 2 from offset 3 lands on 5, so the next byte read is '5'.
    stream.skip(2);
    EXPECT_EQ(stream.read(c, 1), 1);
    EXPECT_EQ(c[0], '5');
    stream.seek(8);
    // From offset 8 only two of the ten bytes remain.
    EXPECT_EQ(stream.read(c, 4), 2) << "a short read gives the bytes there were";
    EXPECT_EQ(std::string(c, 2), "89");
    EXPECT_STREQ(stream.name(), "data.bin");  // for the error log
  }
  sqstd_fclose(file);  // the stream closed nothing
}

}  // namespace
