// Closure serialisation: round trips of every instruction kind and hostile streams.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "sqfuncproto.h"
#include "squirrel/squirrel.h"
#include "tests/squirrel/print_capture.h"

namespace {

// Points at the shared capture text from print_capture.h. SetUp and RunTop clear it, so each
// comparison sees the prints of one run only.
std::string& g_out = sqtest::Printed();
using sqtest::CapturePrint;

// An in-memory stream for sq_writeclosure and sq_readclosure. The same limit caps both directions:
// a write can grow bytes only up to limit, and a read can see only the first limit bytes, which
// stands for a full device or a cut-off file.
struct Buffer {
  std::string bytes;
  size_t pos = 0;
  size_t limit = SIZE_MAX;  // writes or reads beyond fail short
};

// Appends at most limit minus the current size. The inner min keeps that subtraction from wrapping
// when bytes is already past limit. Example: limit 3, size 1, n 4 gives k = min(4, 2) = 2, so the
// call returns 2, fewer bytes than were asked for.
SQInteger Write(SQUserPointer up, SQUserPointer p, SQInteger n) {
  Buffer* b = static_cast<Buffer*>(up);
  size_t k = std::min((size_t)n, b->limit - std::min(b->limit, b->bytes.size()));
  b->bytes.append(static_cast<const char*>(p), k);
  return (SQInteger)k;
}

// Copies from pos up to the smaller of size and limit, then advances pos by the amount copied.
// Example: size 10, limit 3, pos 2, n 4 gives end 3 and k 1. Once pos reaches end, every read
// returns 0.
SQInteger Read(SQUserPointer up, SQUserPointer p, SQInteger n) {
  Buffer* b = static_cast<Buffer*>(up);
  size_t end = std::min(b->bytes.size(), b->limit);
  size_t k = std::min((size_t)n, end - std::min(end, b->pos));
  std::memcpy(p, b->bytes.data() + b->pos, k);
  b->pos += k;
  return (SQInteger)k;
}

// Uses every kind of instruction the compiler produces.
const char* kProgram = R"(
local t = { a = 1, b = "two", [3] = 4.5 }
t.c <- null
t.a = t.a + 1 - 2 * 3 / 1 % 5
local bits = (0xF0 & 0x3C) | (1 << 4) ^ (256 >> 2) ^ (-256 >>> 28) ^ ~5
local cmp = [1 == 1, 1 != 2, 1 < 2, 2 <= 2, 3 > 2, 3 >= 4, -t.a, !t.c]
if (t.a < 10) cmp.append("lt")
local s = 0
foreach (k, v in [1, 2, 3]) s += v
while (s > 100) s--
do { s++ } while (s < 8)
delete t.c
class Base </ tag = 1 /> { x = 0; static k = 7; constructor(v) { x = v } function get() { return x } }
class Derived extends Base { function get() { return Base.get() + 1 } }
local d = Derived(5)
local gen = function(n) { for (local i = 0; i < n; i++) yield i; return -1 }
local g = gen(3)
local r1 = resume g
local va = function(...) { return vargc + vargv[0] }
local free = 3
local withfree = function(a, b = 2) : (free) { return a + b + free }
function tail(n) { if (n == 0) return "done"; return tail(n - 1) }
local caught = ""
try { throw "oops" } catch (e) { caught = e }
try { local z = 1 } catch (e) {}
local inner = delegate { dv = 9 } : { own = 1 }
::print(t.a + " " + bits + " " + cmp.len() + " " + s + " " + (d instanceof Base) + " " + d.get() + " " +
      r1 + " " + va(4, 5) + " " + withfree(1) + " " + tail(50) + " " + caught + " " + inner.dv + " " +
      (inner.parent != null) + " " + typeof clone t + " " + ("a" in t) + " " + (true ? 1 : 0) + " " +
      (false || "or") + " " + Derived.k + "\n")
return s
)";

// Recurses through nested function prototypes, so opcodes used only inside lambdas, methods and
// generators also count toward coverage.
void CollectOps(SQFunctionProto* p, std::set<int>& ops) {
  for (auto& i : p->_code) ops.insert(i.op);
  for (auto& f : p->_functions) CollectOps(_funcproto(f), ops);
}

// Each test gets a fresh VM with an initial stack of 1024, and script prints go into the shared
// capture.
class SqSerialize : public ::testing::Test {
 protected:
  void SetUp() override {
    g_out.clear();
    v = sq_open(1024);
    sq_setprintfunc(v, CapturePrint);
  }
  void TearDown() override { sq_close(v); }
  // Expects a closure on top of the stack. It pushes the root table as this, calls with a return
  // value, pops both the result and the closure, and returns the printed text, then "=", then the
  // result. If the result is not an integer, r stays -1.
  std::string RunTop() {
    g_out.clear();
    sq_pushroottable(v);
    EXPECT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse)));
    SQInteger r = -1;
    sq_getinteger(v, -1, &r);
    sq_pop(v, 2);
    return g_out + "=" + std::to_string(r);
  }
  // Pushes the VM's last error and pops it again. If that error is not a string, the result is the
  // empty initial text.
  std::string LastError() {
    sq_getlasterror(v);
    const SQChar* s = "";
    sq_getstring(v, -1, &s);
    std::string r = s;
    sq_pop(v, 1);
    return r;
  }
  // Debug info is on only for this compile, so later compiles in the same test produce no line
  // instructions. The compiled closure stays on the stack: sq_writeclosure serialises it, and
  // callers go on to use or consume it.
  Buffer WriteProgram() {
    sq_enabledebuginfo(v, SQTrue);  // line instructions too
    EXPECT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, kProgram, (SQInteger)std::strlen(kProgram), "prog", SQTrue)));
    sq_enabledebuginfo(v, SQFalse);
    Buffer b;
    EXPECT_TRUE(SQ_SUCCEEDED(sq_writeclosure(v, Write, &b)));
    return b;
  }
  HSQUIRRELVM v;
};

// WriteProgram leaves the closure on the stack. Its prototype tree is walked before RunTop
// consumes the closure, and every opcode below OP_COUNT must appear at least once.
TEST_F(SqSerialize, RoundTripCoversEveryInstructionAndBehavesTheSame) {
  Buffer b = WriteProgram();
  HSQOBJECT o;
  sq_getstackobj(v, -1, &o);
  std::set<int> ops;
  CollectOps(static_cast<SQClosure*>(o._unVal.pRefCounted)->Proto(), ops);
  for (int op = 0; op < OP_COUNT; op++) EXPECT_TRUE(ops.count(op)) << "not covered: opcode " << op;
  std::string direct = RunTop();
  // The stream must open with the two-byte tag before it is read back. sq_readclosure pushes the
  // new closure, which the second RunTop runs.
  ASSERT_EQ(b.bytes.substr(0, 2), std::string("\xFA\xFA", 2));
  ASSERT_TRUE(SQ_SUCCEEDED(sq_readclosure(v, Read, &b)));
  EXPECT_EQ(RunTop(), direct);
  // Worked values: t.a = 1 + 1 - 2*3/1%5 = 2 - 1 = 1. cmp has 8 entries plus "lt", so 9. s sums to
  // 6, and the do-while raises it to 8, which is also the return value. va(4, 5) = 2 + 4 = 6, and
  // withfree(1) = 1 + 2 + 3 = 6.
  EXPECT_EQ(direct, "1 -75 9 8 true 6 0 6 6 done oops 9 true table true 1 or 7\n=8");
}

// Free variables and default values belong to the closure, not its code: they
// are not written, and the closure read back sees null for them.
TEST_F(SqSerialize, FreeVariablesAndDefaultsComeBackNull) {
  // The top-level code returns the inner function. Calling it leaves that function above the
  // top-level closure, and that function is what gets written.
  const char* src =
      "local x = 1; return function(a, b = 2) : (x) { return typeof a + \" \" + typeof b + \" \" + typeof x; }";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src, (SQInteger)std::strlen(src), "f", SQTrue)));
  sq_pushroottable(v);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse)));
  Buffer b;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(v, Write, &b)));
  ASSERT_TRUE(SQ_SUCCEEDED(sq_readclosure(v, Read, &b)));
  sq_pushroottable(v);
  sq_pushinteger(v, 7);
  // Two arguments: the root table as this, plus 7 for a.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse)));
  const SQChar* s = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
  EXPECT_STREQ(s, "integer null null");
}

// Only script closures can be written. An integer fails, and so does a native closure, which is
// reported with the type name 'function' too. Neither failure writes any bytes.
TEST_F(SqSerialize, RefusesNonClosures) {
  Buffer b;
  sq_pushinteger(v, 3);
  EXPECT_TRUE(SQ_FAILED(sq_writeclosure(v, Write, &b)));
  EXPECT_EQ(LastError(), "wrong argument type, expected 'function' got 'integer'");
  sq_newclosure(v, [](HSQUIRRELVM) -> SQInteger { return 0; }, 0);
  EXPECT_TRUE(SQ_FAILED(sq_writeclosure(v, Write, &b)));
  EXPECT_EQ(LastError(), "wrong argument type, expected 'function' got 'function'");
  EXPECT_TRUE(b.bytes.empty());
}

// For each cut, writing into a buffer capped at cut must fail with "io error". Reading the full
// stream capped at the same cut must fail the same way and leave the stack height unchanged.
// WriteProgram's closure stays on the stack, so every write in the loop serialises it.
TEST_F(SqSerialize, ShortWritesAndReadsAreIoErrors) {
  Buffer full = WriteProgram();
  for (size_t cut : {size_t(0), size_t(1), size_t(3), full.bytes.size() / 2, full.bytes.size() - 1}) {
    Buffer w;
    w.limit = cut;
    EXPECT_TRUE(SQ_FAILED(sq_writeclosure(v, Write, &w))) << cut;
    EXPECT_EQ(LastError(), "io error");
    Buffer r;
    r.bytes = full.bytes;
    r.limit = cut;
    SQInteger top = sq_gettop(v);
    EXPECT_TRUE(SQ_FAILED(sq_readclosure(v, Read, &r))) << cut;
    EXPECT_EQ(LastError(), "io error");
    EXPECT_EQ(sq_gettop(v), top);
  }
}

// Rewrites a 16-bit field of the first instruction found with opcode op.
bool PatchInstruction(std::string& bytes, const std::string& code, size_t field, uint16_t value) {
  size_t at = bytes.find(code);
  if (at == std::string::npos) return false;
  bytes[at + field] = (char)(value & 0xFF);
  bytes[at + field + 1] = (char)(value >> 8);
  return true;
}

TEST_F(SqSerialize, HostileStreamsFailBeforeRunningAndLeaveTheVmUsable) {
  const char* src = "local a = 1; local b = a + 2; return b;";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src, (SQInteger)std::strlen(src), "h", SQTrue)));
  Buffer good;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(v, Write, &good)));
  // Pops the compiled closure so that each case's stack height is measured against a clean top.
  sq_pop(v, 1);
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  };
  std::string badtag = good.bytes;
  // Corrupts the first tag byte.
  badtag[0] = 'x';
  std::string badversion = good.bytes;
  // The byte right after the two-byte tag is changed.
  badversion[2] = 9;
  std::string badslot = good.bytes, badlit = good.bytes, badjump = good.bytes, badop = good.bytes;
  // "return b": RETURN (op) with operand a = slot of b; make the slot too large.
  std::string ret(1, (char)OP_RETURN);
  ASSERT_TRUE(PatchInstruction(badslot, ret + '\0', 2, 5000));
  std::string loadk(1, (char)OP_ADD);
  // Finds OP_ADD followed by IF_KC and puts 999 in the 16-bit field six bytes in. The case expects
  // this to be refused as an invalid instruction.
  ASSERT_TRUE(PatchInstruction(badlit, loadk + (char)IF_KC, 6, 999));
  std::string jmpcode = good.bytes;
  // Offset size - 8 is the start of the last 8-byte instruction, because the code ends the stream.
  badop[badop.size() - 8] = (char)200;  // the final return's opcode
  // Keeps the first four bytes and follows them with a four-byte count far larger than the stream
  // itself.
  std::string hugecount = good.bytes.substr(0, 4) + std::string("\xFE\xFF\xFF\x7F", 4);
  const Case cases[] = {
      {"tag", badtag, "invalid stream"},
      {"version", badversion, "unsupported closure stream version"},
      {"slot", badslot, "invalid closure stream: invalid instruction"},
      {"literal", badlit, "invalid closure stream: invalid instruction"},
      {"opcode", badop, "invalid closure stream: code must end with a return"},
      {"huge string length", hugecount, "invalid closure stream: string too long"},
  };
  // Each hostile stream must fail with its exact message and leave the stack height as it was.
  for (const Case& c : cases) {
    Buffer b;
    b.bytes = c.bytes;
    SQInteger top = sq_gettop(v);
    EXPECT_TRUE(SQ_FAILED(sq_readclosure(v, Read, &b))) << c.what;
    EXPECT_EQ(LastError(), c.error) << c.what;
    EXPECT_EQ(sq_gettop(v), top) << c.what;
  }
  // Every single-byte corruption either fails cleanly or loads something safe to run.
  for (size_t at = 0; at < good.bytes.size(); at++) {
    for (int delta : {1, 0x80}) {
      Buffer b;
      b.bytes = good.bytes;
      b.bytes[at] = (char)(b.bytes[at] + delta);
      if (SQ_SUCCEEDED(sq_readclosure(v, Read, &b))) {
        sq_pushroottable(v);
        sq_call(v, 1, SQFalse, SQFalse);
        sq_pop(v, 1);
      }
    }
  }
  // After all the corrupted loads, the untouched stream still runs: b = 1 + 2 = 3, and nothing is
  // printed.
  Buffer b = good;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_readclosure(v, Read, &b)));
  EXPECT_EQ(RunTop(), "=3");
}

// The reader bounds operands, not the values slots hold at run time: a
// foreach's iterator starts null, but a patched closure can load any integer
// there, and each container must meet it with an error or an end, never a
// read outside itself.
// Replaces the last "LOADNULLS slot, 3" (a foreach's iterator, key and
// value) of the main function's code with "LOADINT slot, iterator". The code
// ends the stream, so instructions lie at whole steps back from its end.
bool StartIteratorAt(std::string& bytes, int32_t iterator) {
  // Steps back 8 bytes at a time from the last instruction. at is unsigned, so stepping below zero
  // wraps, at + 8 <= size fails, and the loop ends.
  for (size_t at = bytes.size() - 8; at + 8 <= bytes.size(); at -= 8) {
    if (bytes[at] != (char)OP_LOADNULLS || bytes[at + 1] != 0 || bytes.compare(at + 4, 4, std::string("\3\0\0\0", 4)) != 0)
      continue;
    // setsbc splits the 32-bit iterator across the 16-bit b and c fields. These are stored
    // little-endian in bytes 4 to 7 of the instruction.
    SQInstruction i{};
    i.setsbc(iterator);
    bytes[at] = (char)OP_LOADINT;
    bytes[at + 4] = (char)(i.b & 0xFF), bytes[at + 5] = (char)(i.b >> 8);
    bytes[at + 6] = (char)(i.c & 0xFF), bytes[at + 7] = (char)(i.c >> 8);
    return true;
  }
  return false;
}

// Each case compiles a foreach over one container, writes it, patches the iterator's start value,
// reads it back and runs it. For example, [1, 2, 3] starting at 2 visits only the last element and
// prints "2:3 ".
TEST_F(SqSerialize, AnIteratorALoadedClosureSetsIsAnErrorOrAnEnd) {
  struct Case {
    const char* container;
    int32_t iterator;
    const char* error;  // nullptr: the loop runs and returns what it printed
    const char* printed;
  } cases[] = {
      {"[1, 2, 3]", -1, "foreach iterator out of range (-1)", ""},
      {"[1, 2, 3]", INT32_MIN, "foreach iterator out of range (-2147483648)", ""},
      {"[1, 2, 3]", 2, nullptr, "2:3 "},
      {"\"abc\"", -268435456, "foreach iterator out of range (-268435456)", ""},
      {"\"abc\"", INT32_MAX, nullptr, ""},
      {"{a = 1}", -1, nullptr, ""},
      {"(function() { yield 7; })()", INT32_MAX, nullptr, "-2147483648:7 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.container) + " from " + std::to_string(c.iterator));
    const std::string src =
        std::string("foreach (k, x in ") + c.container + ") ::print(k + \":\" + x + \" \"); return 0;";
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src.c_str(), (SQInteger)src.size(), "it", SQTrue)));
    Buffer b;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(v, Write, &b)));
    // Pops the compiled closure so the stack holds only the closure read back from the patched
    // bytes.
    sq_pop(v, 1);
    ASSERT_TRUE(StartIteratorAt(b.bytes, c.iterator));
    ASSERT_TRUE(SQ_SUCCEEDED(sq_readclosure(v, Read, &b)));
    g_out.clear();
    sq_pushroottable(v);
    // sq_call removes the root table, and the pop removes the closure, whether the call succeeds
    // or fails.
    const bool ran = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse));
    sq_pop(v, 1);
    if (c.error) {
      EXPECT_FALSE(ran);
      EXPECT_EQ(LastError(), c.error);
    } else {
      EXPECT_TRUE(ran) << LastError();
      EXPECT_EQ(g_out, c.printed);
    }
  }
}

}  // namespace
