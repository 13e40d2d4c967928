// The standard libraries as scripts see them: behaviour beyond the conformance programs, mended
// faults, and the C entry points the engine uses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "squirrel/sqstdblob.h"
#include "squirrel/sqstdio.h"
#include "squirrel/sqstdmath.h"
#include "squirrel/sqstdstring.h"
#include "squirrel/sqstdsystem.h"
#include "squirrel/squirrel.h"
#include "tests/support/temp_dir.h"

namespace {

// Output collected by print_func. Vm::run clears it before each script and returns it, so it holds
// one script's prints at a time. It is a global because the print callback receives only the VM
// handle.
std::string printed;

// Formats like printf into a 4096-byte buffer and appends the result to printed. vsnprintf returns
// the length it would have needed, so output of 4096 bytes or more is cut to the 4095 bytes that
// fit before the terminator. A negative or zero result appends nothing.
void print_func(HSQUIRRELVM, const SQChar* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0) printed.append(buf, std::min<size_t>(n, sizeof buf - 1));
}

// Owns one VM for its lifetime, opened with an initial stack of 1024 and closed in the destructor.
// Copying is deleted so two objects never close the same VM. Every Vm writes into the one shared
// printed buffer.
class Vm {
public:
  // By default every library; the engine's set leaves out blob.
  explicit Vm(bool with_blob = true) : v_(sq_open(1024)) {
    sq_setprintfunc(v_, print_func);
    // The register functions add their names to the table on top of the stack. The root table is
    // therefore pushed first and popped at the end, which leaves the stack as it was.
    sq_pushroottable(v_);
    if (with_blob) sqstd_register_bloblib(v_);
    sqstd_register_iolib(v_);
    sqstd_register_mathlib(v_);
    sqstd_register_stringlib(v_);
    sqstd_register_systemlib(v_);
    sq_pop(v_, 1);
  }
  ~Vm() { sq_close(v_); }
  Vm(const Vm&) = delete;
  Vm& operator=(const Vm&) = delete;
  HSQUIRRELVM get() const { return v_; }

  // What the script prints, then "error: <message>" if it raised one.
  std::string run(const std::string& source) {
    printed.clear();
    // The stack height before the run. Resetting to it afterwards drops the compiled closure
    // whether the call succeeded or failed, so one Vm can run script after script.
    SQInteger top = sq_gettop(v_);
    if (SQ_FAILED(sq_compilebuffer(v_, source.data(), static_cast<SQInteger>(source.size()), "test", SQFalse)))
      return "compile error: " + last_error();
    // The root table becomes the script's this and is the one argument counted in sq_call. No
    // return value is kept, and with raiseerror off a runtime error shows up only as a failed
    // result.
    sq_pushroottable(v_);
    // A raised error is appended after whatever the script printed before it. For example,
    // print("abc") followed by throw "x" gives "abcerror: x".
    if (SQ_FAILED(sq_call(v_, 1, SQFalse, SQFalse))) printed += "error: " + last_error();
    sq_settop(v_, top);
    return printed;
  }

private:
  // Pushes the VM's last error, reads it as a string and pops it again, so the stack stays
  // balanced. An error value that is not a string, such as a thrown table, gives "?".
  std::string last_error() {
    sq_getlasterror(v_);
    const SQChar* s = nullptr;
    std::string e = SQ_SUCCEEDED(sq_getstring(v_, -1, &s)) ? s : "?";
    sq_pop(v_, 1);
    return e;
  }

  HSQUIRRELVM v_;
};

struct ScriptCase {
  const char* script;
  const char* expected;
};

// Every case runs on the same Vm, so root-table slots that one script creates stay visible to the
// cases after it. The failing script is attached to the failure message.
void run_cases(const ScriptCase* cases, size_t n) {
  Vm vm;
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(vm.run(cases[i].script), cases[i].expected) << cases[i].script;
}

TEST(StringLib, StripSplitAndRegexpFromScripts) {
  // split treats each character of ";-" as a separator, so ";a;;b-c;" yields a, b and c. format
  // converts each argument to its conversion, so 2 prints as 2.0 and 7.9 as 7. A search from index
  // 1 lets ^ match there, giving 1-4. subexpcount counts the whole match and the three capturing
  // groups, but not (?:b).
  static const ScriptCase cases[] = {
      {"print(\"[\" + strip(\" \\t a b \\n\") + \"][\" + lstrip(\"  a \") + \"][\" + rstrip(\" a  \") + \"]\")",
       "[a b][a ][ a]"},
      // All blanks strip to nothing from either side.
      {"print(strip(\" \\t\").len() + \" \" + rstrip(\"   \").len() + \" \" + lstrip(\"\\n\").len())", "0 0 0"},
      // Runs of separators make no empty pieces.
      {"foreach(p in split(\";a;;b-c;\", \";-\")) print(\"<\" + p + \">\")", "<a><b><c>"},
      {"print(split(\"\", \",\").len()); try { split(\"abc\", \"\"); } catch(e) print(\" \" + e)", "0 empty separators string"},
      {"print(format(\"%5.1f|%-4d|%s\", 2, 7.9, \"x\"))", "  2.0|7   |x"},
      {"local r = regexp(\"^b+\"); local m = r.search(\"abbb\", 1); print(m.begin + \"-\" + m.end)", "1-4"},
      {"local r = regexp(\"x\"); print((r.search(\"abc\") == null) + \" \" + (r.capture(\"abc\") == null) + \" \" + (r.search(\"x\", -1) == null))",
       "true true true"},
      {"print(regexp(\"(a)(?:b)((c))\").subexpcount())", "4"},
      {"try { regexp(\"a{2\"); } catch(e) print(e)", ", or } expected"},
      {"print(regexp(\"[b-a]\").search(\"ab\"))", "(null : 0x(nil))"},
      {"local c = clone regexp(\"a\"); try { c.match(\"a\"); } catch(e) print(e)", "invalid type tag"},
  };
  run_cases(cases, std::size(cases));
}

TEST(BlobLib, BuffersFromScripts) {
  // Storing 0x1ff keeps only the low byte, 255. foreach over blob(3) with byte 0 set to 7 visits
  // (0,7), (1,0) and (2,0), so s = 7 + 10 + 20 = 37. readblob(10) on two bytes returns both and
  // sets eos. seek(5) on four bytes returns -1 and keeps the position, while seek(-1, 'e') lands
  // on 3.
  static const ScriptCase cases[] = {
      // Growing a blob really grows it, with zeros.
      {"local b = blob(2); b[1] = 0x1ff; b.resize(4); print(b.len() + \" \" + b[1] + \" \" + b[3])", "4 255 0"},
      {"local b = blob(3); b[0] = 7; local s = 0; foreach(i, x in b) s += i * 10 + x; print(s)", "37"},
      // A clone owns its own bytes.
      {"local a = blob(1); a[0] = 1; local c = clone(a); c[0] = 2; print(a[0] + \" \" + c[0] + \" \" + typeof c)",
       "1 2 blob"},
      {"try { blob(-1); } catch(e) print(e)", "cannot create blob with negative size"},
      {"try { blob(2)[2] = 1; } catch(e) print(e)", "the index '2' does not exist"},
      {"try { print(blob(2)[-1]); } catch(e) print(\"caught\")", "caught"},
      // swap2 works on the low 16 bits only.
      {"print(format(\"%x %x\", swap2(0x12345678), swap2(-1)))", "7856 ffff"},
      {"local b = blob(); b.writen(0x41, 'b'); b.writen(0x42, 'b'); b.seek(0); local c = b.readblob(10);"
       " print(c.len() + \" \" + c[1] + \" \" + b.eos())",
       "2 66 1"},
      {"local b = blob(1); b.seek(1); try { b.readblob(1); } catch(e) print(e)", "no data left to read"},
      {"local b = blob(4); print(b.seek(5) + \" \" + b.seek(-1, 'e') + \" \" + b.tell())", "-1 0 3"},
      {"local b = blob(); b.writeblob(blob(3)); print(b.len() + \" \" + b.tell())", "3 3"},
  };
  run_cases(cases, std::size(cases));
}

TEST(MathAndSystemLib, FromScripts) {
  // date(86399, 'u') is the last second of the first UTC day, so the hour is 23. date(-86400, 'u')
  // falls one day before the epoch, in 1969. abs(-3.7) prints the integer 3, while fabs(-3) gives
  // the float 3.
  static const ScriptCase cases[] = {
      {"print(abs(-2147483647 - 1) + \" \" + abs(-3.7) + \" \" + fabs(-3) + \" \" + typeof fabs(1))",
       "-2147483648 3 3 float"},
      {"print(floor(-1.5) + \" \" + ceil(-1.5) + \" \" + pow(2, 10) + \" \" + sqrt(16) + \" \" + log10(1000))",
       "-2 -1 1024 4 3"},
      {"print(PI + \" \" + (RAND_MAX > 0))", "3.14159 true"},
      {"print(date(86399, 'u').hour + \" \" + date(-86400, 'u').year)", "23 1969"},
      {"try { rename(\"/nonexistent_sqtest/a\", \"/nonexistent_sqtest/b\"); } catch(e) print(e)", "rename() failed"},
      {"print(system(\"exit 3\") != 0)", "true"},
  };
  run_cases(cases, std::size(cases));
}

// The C runtime is seeded with 77 and read twice before the script seeds it again with 77.
// Matching numbers show that the script's srand and rand drive the same generator as std::rand.
TEST(MathLib, RandIsTheCRuntimeGenerator) {
  Vm vm;
  std::srand(77);
  int first = std::rand(), second = std::rand();
  EXPECT_EQ(vm.run("srand(77); print(rand() + \" \" + rand())"), std::to_string(first) + " " + std::to_string(second));
}

TEST(IoLib, FilesFromScripts) {
  test::TempDir dir;
  Vm vm;
  const std::string path = dir.file("t.bin");
  const std::string open = "local f = file(\"" + path + "\", ";
  // Every case reopens the same file, so the cases must run in order. In the first case the int 1
  // is written as the bytes 01 00 00 00, so readn('b') gives 1. The 9 then overwrites position 1,
  // and reading the int back gives 1 + 9 * 256 = 2305. That case leaves the four bytes that the
  // later rb cases read.
  struct {
    std::string script;
    const char* expected;
  } cases[] = {
      // Reads and writes may alternate without a seek in between.
      {open + "\"wb+\"); f.writen(1, 'i'); f.seek(0); print(f.readn('b')); f.writen(9, 'b'); f.seek(0);"
              " print(\" \" + f.readn('i'))",
       "1 2305"},
      // readblob asks for no more than the file still holds.
      {open + "\"rb\"); local b = f.readblob(0x7fffffff); print(b.len() + \" \" + f.eos())", "4 1"},
      {open + "\"rb\"); local c = clone f; try { c.len(); } catch(e) print(e)", "invalid type tag"},
      {open + "\"rb\"); try { f.writen(1, 'i'); } catch(e) print(e)", "io error"},
      {"try { file(\"" + path + "\", \"\"); } catch(e) print(e)", "cannot open file"},
      {"try { dofile(\"" + dir.file("none.nut") + "\"); } catch(e) print(e)", "cannot open the file"},
      {"try { loadfile(\"" + dir.file("none.nut") + "\"); } catch(e) print(e)", "cannot open the file"},
  };
  for (const auto& c : cases) EXPECT_EQ(vm.run(c.script), c.expected) << c.script;
}

// A FIFO would hold the open until a writer came, for ever: only regular
// files open, and the rest are refused at once, whatever the mode.
TEST(IoLib, AFifoIsRefusedAtOnce) {
  test::TempDir dir;
  Vm vm;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // A reader, so that a FIFO opened to write would not fail by itself.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Exactly five bytes, so the five single-byte reads in each script print the file whole.
  test::write_file(dir.file("plain.txt"), "plain");
  const std::string refused = "cannot open file (not a regular file)";
  const struct {
    std::string name, mode, expected;
  } cases[] = {
      {fifo, "rb", refused},
      {fifo, "r+", refused},
      {fifo, "wb", refused},
      {fifo, "ab", refused},
      // Devices and folders open as fopen opens them; only their reads fail.
      {"/dev/null", "rb", "io error"},
      {dir.path(), "rb", "io error"},
      {dir.file("plain.txt"), "rb", "plain"},
      {dir.file("plain.txt"), "ab+", "plain"},
  };
  // Each script opens the file, seeks to 0 and reads five single bytes. seek(0) gives the same
  // start in every mode, ab+ included. The message of the first step that fails is what gets
  // printed.
  for (const auto& c : cases) {
    EXPECT_EQ(vm.run("try { local f = file(\"" + c.name + "\", \"" + c.mode +
                     "\"); f.seek(0); for (local i = 0; i < 5; i++) print(f.readn('c').tochar()); }"
                     " catch (e) print(e)"),
              c.expected)
        << c.name << " " << c.mode;
  }
  EXPECT_EQ(test::read_file(dir.file("plain.txt")), "plain");
  EXPECT_EQ(vm.run("try { dofile(\"" + fifo + "\"); } catch (e) print(e)"), "cannot open the file");
  close(reader);
}

TEST(IoLib, ClosuresRoundTripThroughFiles) {
  test::TempDir dir;
  const std::string path = dir.file("c.cnut");
  Vm vm;
  // The written closure is read back by loadfile and called with 6 and 7, giving 6 * 7 + 1 = 43.
  EXPECT_EQ(vm.run("writeclosuretofile(\"" + path + "\", function(a, b) { return a * b + 1; });"
                   " print(loadfile(\"" + path + "\")(6, 7))"),
            "43");
  // dofile recognises the closure file by its tag and runs it.
  EXPECT_EQ(vm.run("writeclosuretofile(\"" + path + "\", function() { return \"ran\"; }); print(dofile(\"" + path +
                   "\"))"),
            "ran");
}

// Each register call runs on a bare VM with only the root table pushed. After every call the top
// must still be 1, and at the end the last error must still read null.
TEST(Registration, LeavesTheStackAndTheLastErrorAlone) {
  HSQUIRRELVM v = sq_open(1024);
  sq_pushroottable(v);
  SQRESULT (*const libs[])(HSQUIRRELVM) = {sqstd_register_iolib, sqstd_register_bloblib, sqstd_register_mathlib,
                                           sqstd_register_stringlib, sqstd_register_systemlib};
  for (auto lib : libs) {
    EXPECT_TRUE(SQ_SUCCEEDED(lib(v)));
    EXPECT_EQ(sq_gettop(v), 1);
  }
  sq_getlasterror(v);
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
  sq_close(v);
}

TEST(IoLib, FilesMakeBlobsWithoutTheBlobLibrary) {
  test::TempDir dir;
  test::write_file(dir.file("d.bin"), "abc");
  Vm vm(false);
  EXPECT_EQ(vm.run("local b = file(\"" + dir.file("d.bin") + "\", \"rb\").readblob(3);"
                   " print(typeof b + \" \" + b[2] + \" \" + (\"blob\" in getroottable()) + \" \" + (\"swap2\" in getroottable()))"),
            "blob 99 false false");
  EXPECT_NE(sqstd_createblob(vm.get(), 1), nullptr);
  sq_pop(vm.get(), 1);
}

TEST(IoLib, CEntryPoints) {
  test::TempDir dir;
  Vm vm;
  HSQUIRRELVM v = vm.get();
  SQFILE f = nullptr;
  // An integer is not a file object, so sqstd_getfile fails and leaves "not a file" as the last
  // error. The pop of two removes that error string and the integer.
  sq_pushinteger(v, 1);
  EXPECT_TRUE(SQ_FAILED(sqstd_getfile(v, -1, &f)));
  sq_getlasterror(v);
  const SQChar* error = nullptr;
  sq_getstring(v, -1, &error);
  EXPECT_STREQ(error, "not a file");
  sq_pop(v, 2);

  // A handle made in C, owned by the script object, seen by scripts and by sqstd_getfile.
  SQFILE mine = sqstd_fopen(dir.file("c.bin").c_str(), "wb+");
  ASSERT_NE(mine, nullptr);
  sq_pushroottable(v);
  sq_pushstring(v, "cf", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_createfile(v, mine, SQTrue)));
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_getfile(v, -1, &f)));
  EXPECT_EQ(f, mine);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  EXPECT_EQ(vm.run("cf.writen(0x44434241, 'i'); print(typeof cf + \" \" + cf.tell())"), "file 4");
  // C and the script share one handle and position. After a seek to 1, a read of four returns only
  // the three bytes left, BCD, and ends at 4.
  EXPECT_EQ(sqstd_fseek(mine, 1, SQ_SEEK_SET), 0);
  char buf[4] = {};
  EXPECT_EQ(sqstd_fread(buf, 1, 4, mine), 3);
  EXPECT_EQ(std::string(buf, 3), "BCD");
  EXPECT_EQ(sqstd_ftell(mine), 4);

  // Blob payloads from C.
  SQUserPointer p = sqstd_createblob(v, 3);
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "xyz", 3);
  EXPECT_EQ(sqstd_getblobsize(v, -1), 3);
  SQUserPointer q = nullptr;
  EXPECT_TRUE(SQ_SUCCEEDED(sqstd_getblob(v, -1, &q)));
  EXPECT_EQ(p, q);
  sq_pop(v, 1);
}

TEST(IoLib, DofileRunsWithTheCallersThisAndReturnsTheValue) {
  test::TempDir dir;
  test::write_file(dir.file("t.nut"), "return this.k;");
  Vm vm;
  HSQUIRRELVM v = vm.get();
  sq_newtable(v);
  sq_pushstring(v, "k", -1);
  sq_pushinteger(v, 42);
  sq_newslot(v, -3, SQFalse);
  SQInteger top = sq_gettop(v);
  // The table pushed above serves as this, so "return this.k" yields 42. Because retval is true,
  // the result is pushed and the top grows by one. The later pop of two removes the result and the
  // table.
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_dofile(v, dir.file("t.nut").c_str(), SQTrue, SQFalse)));
  EXPECT_EQ(sq_gettop(v), top + 1);
  SQInteger k = 0;
  sq_getinteger(v, -1, &k);
  EXPECT_EQ(k, 42);
  sq_pop(v, 2);
}

}  // namespace

TEST(Errors, ComparisonQuotesAtMostFiftyBytesOfAString) {
  Vm vm;
  // A 100-character string compared with 1 raises an error whose message quotes only its first 50
  // characters. A short string such as "a" is quoted whole.
  EXPECT_EQ(vm.run("local s = \"\"; for (local i = 0; i < 100; i++) s += \"x\"; print(s < 1)"),
            "error: comparsion between '" + std::string(50, 'x') + "' and '1'");
  EXPECT_EQ(vm.run("print(\"a\" < 1)"), "error: comparsion between 'a' and '1'");
}
