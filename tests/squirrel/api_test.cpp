// C API behaviour the engine relies on: natives, classes, hooks, handlers, metamethods, nesting, exceptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "squirrel/sqstdaux.h"
#include "squirrel/sqstdblob.h"
#include "squirrel/squirrel.h"
#include "tests/squirrel/print_capture.h"

namespace {

std::string& g_out = sqtest::Printed();
using sqtest::CapturePrint;

class SqApi : public ::testing::Test {
 protected:
  void SetUp() override {
    g_out.clear();
    v = sq_open(1024);
    sq_setprintfunc(v, CapturePrint);
  }
  void TearDown() override {
    if (v) sq_close(v);
  }
  // Compiles and runs code with the root table as this; returns false on error.
  bool Run(const std::string& code) {
    SQInteger top = sq_gettop(v);
    if (SQ_FAILED(sq_compilebuffer(v, code.c_str(), (SQInteger)code.size(), "test", SQTrue))) return false;
    sq_pushroottable(v);
    bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
    sq_settop(v, top);
    return ok;
  }
  std::string LastError() {
    sq_getlasterror(v);
    const SQChar* s = "";
    std::string r = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? s : "<not a string>";
    sq_pop(v, 1);
    return r;
  }
  void Register(const char* name, SQFUNCTION f, SQInteger nparams = 0, const char* mask = nullptr) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, f, 0);
    if (nparams || mask) sq_setparamscheck(v, nparams, mask);
    sq_setnativeclosurename(v, -1, name);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
  }
  HSQUIRRELVM v = nullptr;
};

SQInteger ReturnsArgCount(HSQUIRRELVM v) {
  sq_pushinteger(v, sq_gettop(v));
  return 1;
}

// The host's allocator, keeping every block it gave until it is handed back
// with the size it was given at.
struct CountingAllocator {
  std::map<void*, size_t> live;
  size_t blocks = 0, zeroed = 0, moves = 0, largest = 0, wrong_sizes = 0, unknown = 0;
  static void* Alloc(SQUserPointer ud, void* ptr, size_t osize, size_t nsize) {
    auto* self = static_cast<CountingAllocator*>(ud);
    if (ptr) {
      auto it = self->live.find(ptr);
      if (it == self->live.end()) {
        self->unknown++;
        return nullptr;
      }
      if (it->second != osize) self->wrong_sizes++;
      self->live.erase(it);
    }
    if (nsize == 0) {
      std::free(ptr);
      return nullptr;
    }
    void* p = !ptr && osize == SQ_ALLOC_ZEROED ? std::calloc(1, nsize) : std::realloc(ptr, nsize);
    if (ptr) self->moves++;
    self->blocks += !ptr;
    self->zeroed += !ptr && osize == SQ_ALLOC_ZEROED;
    self->largest = std::max(self->largest, nsize);
    self->live[p] = nsize;
    return p;
  }
};

// Runs code on v with the standard libraries' aux error handler; the value it returns as an integer.
SQInteger RunReturningInteger(HSQUIRRELVM v, const std::string& code) {
  EXPECT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, code.c_str(), (SQInteger)code.size(), "test", SQTrue)));
  sq_pushroottable(v);
  EXPECT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue)));
  SQInteger n = -1;
  sq_getinteger(v, -1, &n);
  sq_pop(v, 2);
  return n;
}

// Every kind of object a script and the host make, some of them held in
// cycles and by weak references, some left for sq_close to break.
const char* const kEveryKindOfObject = R"(
class Base { x = 1; function get() { return x; } }
class Derived extends Base { y = [1, 2]; constructor() { y.append(this); } }
local keep = [];
for (local i = 0; i < 3000; i++) {
  local t = {a = i, b = "k" + i};
  t.self <- t;
  keep.append(t);
  keep.append(Derived());
  keep.append(function() { return i; });
  keep.append(t.weakref());
}
local big = array(100000, 0);
local s = "";
for (local i = 0; i < 2000; i++) s += i;
function gen() { for (local i = 0; i < 3; i++) yield i; }
local g = gen();
resume g;
local th = newthread(function(n) { return suspend(n + 1); });
th.call(1);
cycle <- {keep = keep, big = big, g = g, th = th};
local t = {};
for (local i = 0; i < 50000; i++) t["k" + i] <- i;
for (local i = 0; i < 50000; i += 2) delete t["k" + i];
return t.len() + s.len();
)";

TEST(SqAlloc, EveryBlockComesFromTheHostsAllocatorAndGoesBackToIt) {
  CountingAllocator counts, other;
  HSQUIRRELVM vm = sq_openwithalloc(1024, CountingAllocator::Alloc, &counts);
  HSQUIRRELVM second = sq_openwithalloc(64, CountingAllocator::Alloc, &other);
  SQUserPointer ud = nullptr;
  EXPECT_EQ(sq_getallocator(vm, &ud), &CountingAllocator::Alloc);
  EXPECT_EQ(ud, &counts);
  const size_t at_open = counts.blocks;
  EXPECT_GT(at_open, 0u);
  sqstd_seterrorhandlers(vm);
  EXPECT_EQ(RunReturningInteger(vm, kEveryKindOfObject), 25000 + 6890);
  // Host-made objects: user data, a class with user data in its instances,
  // a native closure, a thread, a handle.
  sq_newuserdata(vm, 100);
  sq_pop(vm, 1);
  sq_newclass(vm, SQFalse);
  sq_setclassudsize(vm, -1, 48);
  sq_createinstance(vm, -1);
  sq_pop(vm, 2);
  sq_newclosure(vm, ReturnsArgCount, 0);
  sq_pop(vm, 1);
  HSQUIRRELVM thread = sq_newthread(vm, 64);
  EXPECT_EQ(RunReturningInteger(thread, "return [1, 2, 3].len()"), 3);
  sq_pop(vm, 1);
  HSQOBJECT held;
  sq_newtable(vm);
  sq_getstackobj(vm, -1, &held);
  sq_addref(vm, &held);
  sq_pop(vm, 1);
  EXPECT_EQ(RunReturningInteger(second, "local a = []; for (local i = 0; i < 1000; i++) a.append({}); return a.len()"), 1000);

  EXPECT_GT(counts.blocks, at_open + 10000);
  EXPECT_GT(counts.zeroed, 0u) << "hash arrays ask for zeros";
  EXPECT_GT(counts.moves, 0u) << "the long string grows in place";
  EXPECT_GE(counts.largest, 100000 * sizeof(SQObject)) << "the array's values";
  sq_release(vm, &held);
  sq_close(vm);
  EXPECT_TRUE(counts.live.empty()) << counts.live.size() << " blocks left";
  EXPECT_EQ(counts.wrong_sizes, 0u);
  EXPECT_EQ(counts.unknown, 0u);
  EXPECT_FALSE(other.live.empty());
  sq_close(second);
  EXPECT_TRUE(other.live.empty()) << other.live.size() << " blocks left";
  EXPECT_EQ(other.wrong_sizes + other.unknown, 0u);
}

TEST_F(SqApi, ParamsCheckAndTypeMasksGiveExactErrors) {
  struct Case {
    SQInteger nparams;
    const char* mask;
    const char* call;
    const char* result;  // "ok N" or the error text
  };
  const Case cases[] = {
      {2, nullptr, "f(1)", "ok 2"},
      {2, nullptr, "f()", "wrong number of parameters"},
      {2, nullptr, "f(1, 2)", "wrong number of parameters"},
      {-2, nullptr, "f(1, 2, 3)", "ok 4"},
      {-2, nullptr, "f()", "wrong number of parameters"},
      {0, nullptr, "f(1, 2, 3, 4)", "ok 5"},
      {3, ".sn", "f(\"a\", 1.5)", "ok 3"},
      {3, ".sn", "f(1, 2)", "parameter 1 has an invalid type 'integer' ; expected: 'string'"},
      {3, ".sn", "f(\"a\", null)", "parameter 2 has an invalid type 'null' ; expected: 'integer|float'"},
      {-2, ".t|a", "f([], 5)", "ok 3"},
      {-2, ".t|a", "f(true)", "parameter 1 has an invalid type 'bool' ; expected: 'table|array'"},
      {SQ_MATCHTYPEMASKSTRING, ".c", "f(function() {})", "ok 2"},
      {SQ_MATCHTYPEMASKSTRING, ".c", "f()", "wrong number of parameters"},
      {SQ_MATCHTYPEMASKSTRING, ".c", "f(print, 1)", "wrong number of parameters"},
      {2, "ix", "f(1)", "parameter 0 has an invalid type 'table' ; expected: 'integer'"},
  };
  for (const Case& c : cases) {
    Register("f", ReturnsArgCount, c.nparams, c.mask);
    std::string code = std::string("try { print(\"ok \" + ") + c.call + "); } catch(e) print(e);";
    g_out.clear();
    ASSERT_TRUE(Run(code)) << c.call;
    EXPECT_EQ(g_out, c.result) << c.call << " mask " << (c.mask ? c.mask : "(none)");
  }
}

TEST_F(SqApi, CallingAClassMakesAnInstanceAndRunsItsConstructor) {
  ASSERT_TRUE(Run("class P { x = 0; constructor(a) { x = a * 2; } }"));
  sq_pushroottable(v);
  sq_pushstring(v, "P", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  sq_pushroottable(v);
  sq_pushinteger(v, 21);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQTrue)));
  ASSERT_EQ(sq_gettype(v, -1), OT_INSTANCE);
  sq_pushstring(v, "x", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  SQInteger x = 0;
  sq_getinteger(v, -1, &x);
  EXPECT_EQ(x, 42);
  // Too few arguments for the constructor is an error, not garbage.
  sq_settop(v, 0);
  sq_pushroottable(v);
  sq_pushstring(v, "P", -1);
  sq_get(v, -2);
  sq_pushroottable(v);
  EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse)));
  EXPECT_EQ(LastError(), "wrong number of parameters");
}

int g_tag_a, g_tag_b;
std::vector<SQUserPointer> g_released;

SQInteger ReleaseHook(SQUserPointer p, SQInteger) {
  g_released.push_back(p);
  return 0;
}

// Native constructor: stores a user pointer and a release hook on the instance.
SQInteger NativeCtor(HSQUIRRELVM v) {
  SQInteger id;
  sq_getinteger(v, 2, &id);
  sq_setinstanceup(v, 1, reinterpret_cast<SQUserPointer>(static_cast<intptr_t>(id)));
  sq_setreleasehook(v, 1, ReleaseHook);
  return 0;
}

TEST_F(SqApi, TypeTagsAreInheritedAndReleaseHooksRunPromptly) {
  g_released.clear();
  sq_pushroottable(v);
  sq_pushstring(v, "Native", -1);
  sq_newclass(v, SQFalse);
  sq_settypetag(v, -1, &g_tag_a);
  sq_pushstring(v, "constructor", -1);
  sq_newclosure(v, NativeCtor, 0);
  sq_newslot(v, -3, SQFalse);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  ASSERT_TRUE(Run("class Derived extends Native { function twice() { return 2; } }\n"
                  "::keep <- Derived(7);\n"
                  "local tmp = Derived(8); tmp = null;\n"
                  "::plain <- {};"));
  // The temporary was freed when its last reference went away.
  ASSERT_EQ(g_released.size(), 1u);
  EXPECT_EQ(g_released[0], reinterpret_cast<SQUserPointer>(8));

  sq_pushroottable(v);
  sq_pushstring(v, "keep", -1);
  sq_get(v, -2);
  SQUserPointer up = nullptr;
  EXPECT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(v, -1, &up, &g_tag_a)));
  EXPECT_EQ(up, reinterpret_cast<SQUserPointer>(7));
  EXPECT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(v, -1, &up, nullptr)));
  EXPECT_TRUE(SQ_FAILED(sq_getinstanceup(v, -1, &up, &g_tag_b)));
  EXPECT_EQ(LastError(), "invalid type tag");
  sq_pushstring(v, "plain", -1);
  sq_get(v, -3);
  EXPECT_TRUE(SQ_FAILED(sq_getinstanceup(v, -1, &up, nullptr)));
  EXPECT_EQ(LastError(), "the object is not a class instance");
  sq_settop(v, 0);

  // Instances still alive, even inside a cycle, are released at close.
  ASSERT_TRUE(Run("local a = Derived(9)\nlocal t = { inst = a }\nt.self <- t\n::cyc <- t\n::cyc = null"));
  sq_close(v);
  v = nullptr;
  ASSERT_EQ(g_released.size(), 3u);
  EXPECT_EQ(g_released[1], reinterpret_cast<SQUserPointer>(7));
  EXPECT_EQ(g_released[2], reinterpret_cast<SQUserPointer>(9));
}

TEST_F(SqApi, CollectGarbageFreesCyclesAndRunsTheirHooks) {
  g_released.clear();
  sq_pushroottable(v);
  sq_pushstring(v, "Native", -1);
  sq_newclass(v, SQFalse);
  sq_pushstring(v, "constructor", -1);
  sq_newclosure(v, NativeCtor, 0);
  sq_newslot(v, -3, SQFalse);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  ASSERT_TRUE(Run("local a = { n = Native(5) }\nlocal b = { a = a }\na.b <- b"));
  EXPECT_TRUE(g_released.empty());
  EXPECT_GE(sq_collectgarbage(v), 2);
  ASSERT_EQ(g_released.size(), 1u);
  // Reachable objects survive a collection.
  ASSERT_TRUE(Run("::live <- { n = Native(6) }\n::live.me <- ::live\ncollectgarbage()\nprint(::live.me.n != null)"));
  EXPECT_EQ(g_out, "true");
  EXPECT_EQ(g_released.size(), 1u);
}

std::string g_info;

SQInteger NamesItself(HSQUIRRELVM v) {
  SQStackInfos si;
  if (SQ_SUCCEEDED(sq_stackinfos(v, 0, &si))) g_info = std::string(si.funcname) + "@" + si.source;
  if (SQ_SUCCEEDED(sq_stackinfos(v, 1, &si))) g_info += std::string(" ") + si.funcname + ":" + std::to_string(si.line);
  return 0;
}

TEST_F(SqApi, StackInfosLevelZeroInANativeIsThatNative) {
  Register("whoami", NamesItself);
  ASSERT_TRUE(Run("function caller() {\n  whoami();\n}\ncaller();"));
  EXPECT_EQ(g_info, "whoami@NATIVE caller:2");
}

std::string g_handled;
std::string g_compile_error;

SQInteger ErrorHandler(HSQUIRRELVM v) {
  const SQChar* s = "";
  if (SQ_SUCCEEDED(sq_getstring(v, 2, &s))) g_handled += s;
  SQStackInfos si;
  if (SQ_SUCCEEDED(sq_stackinfos(v, 1, &si))) g_handled += std::string(" in ") + si.funcname + ":" + std::to_string(si.line);
  return 0;
}

void CompileError(HSQUIRRELVM, const SQChar* desc, const SQChar* src, SQInteger line, SQInteger col) {
  g_compile_error = std::string(src) + ":" + std::to_string(line) + ":" + std::to_string(col) + " " + desc;
}

TEST_F(SqApi, ErrorAndCompileErrorHandlers) {
  g_handled.clear();
  sq_newclosure(v, ErrorHandler, 0);
  sq_seterrorhandler(v);
  sq_setcompilererrorhandler(v, CompileError);
  EXPECT_FALSE(Run("function bad() {\n  return {}.nope;\n}\nbad();"));
  EXPECT_EQ(g_handled, "the index 'nope' does not exist in bad:2");
  // Caught errors and a thrown null reach no handler.
  g_handled.clear();
  EXPECT_TRUE(Run("try { throw \"x\"; } catch(e) {}"));
  EXPECT_FALSE(Run("throw null;"));
  EXPECT_EQ(g_handled, "");
  // Compile errors: the handler gets the position, the last error the message.
  const char* src = "local a = 1;\nlocal b = a +* 2;";
  EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, src, (SQInteger)std::strlen(src), "buf [1]", SQTrue)));
  EXPECT_EQ(g_compile_error, "buf [1]:2:15 expression expected");
  EXPECT_EQ(LastError(), "expression expected");
  g_compile_error.clear();
  EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, src, (SQInteger)std::strlen(src), "quiet", SQFalse)));
  EXPECT_EQ(g_compile_error, "");
}

// A stack run out of frames or of slots reaches the handler with the
// deepest frame, a native handler or a script one (the script one prints):
// the handler's own call must not be refused by the bound it reports.
TEST_F(SqApi, TheErrorHandlerHearsOfEveryStackOverflow) {
  const char* const overflows[] = {
      "function down(n) { return 1 + down(n + 1); }\ndown(0);",  // calls
      "function down(n) { local a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8, i = 9, j = 10, k = 11,\n"
      "  l = 12, m = 13, o = 14, p = 15, q = 16, r = 17, s = 18, t = 19, u = 20, w = 21, x = 22, y = 23, z = 24;\n"
      "  return 1 + down(n + 1); }\ndown(0);",  // slots
  };
  for (const char* code : overflows) {
    SCOPED_TRACE(code);
    g_handled.clear();
    sq_newclosure(v, ErrorHandler, 0);
    sq_seterrorhandler(v);
    EXPECT_FALSE(Run(code));
    EXPECT_EQ(g_handled.substr(0, g_handled.find(':')), "stack overflow in down");
    g_out.clear();
    ASSERT_TRUE(Run("seterrorhandler(function(e) { print(e + \" in \" + getstackinfos(2).func); });"));
    EXPECT_FALSE(Run(code));
    EXPECT_EQ(g_out, "stack overflow in down");
    // The bound is back where it was once the stack has unwound.
    g_out.clear();
    ASSERT_TRUE(Run("function d(n) { return n <= 0 ? 0 : 1 + d(n - 1); }\nprint(d(1000));"));
    EXPECT_EQ(g_out, "1000");
  }
}

TEST_F(SqApi, GetAndSetMetamethodsOnlyForMissingKeysWithDefaultDelegateFallback) {
  ASSERT_TRUE(Run(
      "class Bag {\n"
      "  real = 1; log = null;\n"
      "  constructor() { log = []; }\n"
      "  function _get(k) { log.append(\"get \" + k); if (k == \"\" || k == 5 || k == \"v\") return \"got\" + k; throw \"no\"; }\n"
      "  function _set(k, val) { log.append(\"set \" + k + \"=\" + val); }\n"
      "}\n"
      "local b = Bag();\n"
      "local r = [b.real, b[\"\"], b[5], b.v];\n"
      "b.real = 2; b.other = 3; b[7] = 4; b[\"\"] = 5;\n"
      "r.append(b.real);\n"
      "r.append(typeof b.getclass());\n"  // found by the default delegate: _get's error is swallowed
      "try { b.missing; } catch(e) r.append(e);\n"
      "foreach(x in r) print(x + \";\");\n"
      "foreach(x in b.log) print(x + \";\");"));
  EXPECT_EQ(g_out,
            "1;got;got5;gotv;2;class;the index 'missing' does not exist;"
            "get ;get 5;get v;set other=3;set 7=4;set =5;get getclass;get missing;");
}

SQInteger CallBack(HSQUIRRELVM v) {
  // native -> script: calls the closure given as argument with n - 1
  SQInteger n;
  sq_getinteger(v, 3, &n);
  sq_push(v, 2);
  sq_pushroottable(v);
  sq_pushinteger(v, n - 1);
  if (SQ_FAILED(sq_call(v, 2, SQTrue, SQFalse))) return SQ_ERROR;
  SQInteger r;
  sq_getinteger(v, -1, &r);
  sq_pushinteger(v, r + 100);
  return 1;
}

TEST_F(SqApi, NativeScriptNativeNestingToDepth) {
  Register("cb", CallBack, 3, ".cn");
  ASSERT_TRUE(Run("function down(n) { return n <= 0 ? 0 : 1 + cb(down, n); }\nprint(down(40));"));
  EXPECT_EQ(g_out, std::to_string(40 * 101));
  // Nesting far deeper than the C stack allows fails cleanly.
  g_out.clear();
  ASSERT_TRUE(Run("try { down(100000); } catch(e) print(e);"));
  EXPECT_EQ(g_out, "stack overflow");
  ASSERT_TRUE(Run("print(down(3));"));
}

// Threads run on the one C stack: nesting through them, by call or by
// wakeup, is a stack overflow like any other, and once it has unwound the
// same depth is there again.
TEST_F(SqApi, RecursionThroughThreadsIsAStackOverflow) {
  ASSERT_TRUE(Run(
      "function G(n) { local t = newthread(G); return t.call(n + 1); }\n"
      "function W(n) { local t = newthread(function(n) { suspend(n); return W(n + 1); }); t.call(n); return t.wakeup(0); }\n"
      "function D(n) { return n <= 0 ? 0 : 1 + newthread(D).call(n - 1); }\n"
      "foreach (f in [G, W]) try { f(0); } catch(e) print(e + \";\");\n"
      "print(D(50));"));
  EXPECT_EQ(g_out, "stack overflow;stack overflow;50");
}

// A level is any integer a script passes: none beyond the stack wraps round.
TEST_F(SqApi, StackInfosOutsideTheStackAreNull) {
  ASSERT_TRUE(Run(
      "foreach (level in [-2147483648, -1, 2147483647, 1000]) print((getstackinfos(level) == null) + \";\");\n"
      "print(getstackinfos(1).func);"));
  EXPECT_EQ(g_out, "true;true;true;true;main");
}

SQInteger Thrower(HSQUIRRELVM) { throw std::runtime_error("from native"); }

TEST_F(SqApi, CppExceptionCrossesTheVmWithoutRunningScriptCatch) {
  Register("boom", Thrower);
  g_handled.clear();
  sq_newclosure(v, ErrorHandler, 0);
  sq_seterrorhandler(v);
  SQInteger top = sq_gettop(v);
  EXPECT_THROW(Run("::caught <- false;\n"
                   "function inner() { try { boom(); } catch(e) { ::caught = true; } }\n"
                   "function outer() { local g = (function() { yield 1; boom(); })(); resume g; inner(); }\n"
                   "outer();"),
               std::runtime_error);
  EXPECT_EQ(g_handled, "");
  // The VM is usable afterwards and the script's catch never ran.
  sq_settop(v, top);
  ASSERT_TRUE(Run("print(::caught + \" \" + [1, 2, 3].len());"));
  EXPECT_EQ(g_out, "false 3");
  // From inside a metamethod called by the VM as well.
  EXPECT_THROW(Run("class T { function _get(k) { return boom(); } }\nT().x;"), std::runtime_error);
  g_out.clear();
  ASSERT_TRUE(Run("print(\"still \" + (function() { return 5; })());"));
  EXPECT_EQ(g_out, "still 5");
}

// The host's allocator with a budget: beyond it, no memory.
struct BudgetAllocator {
  size_t used = 0, budget = 0;
  static void* Alloc(SQUserPointer ud, void* ptr, size_t osize, size_t nsize) {
    auto* self = static_cast<BudgetAllocator*>(ud);
    const size_t old = ptr ? osize : 0;
    if (nsize == 0) {
      std::free(ptr);
      self->used -= old;
      return nullptr;
    }
    if (nsize > old && self->used + (nsize - old) > self->budget) return nullptr;
    void* p = !ptr && osize == SQ_ALLOC_ZEROED ? std::calloc(1, nsize) : std::realloc(ptr, nsize);
    if (p) self->used = self->used - old + nsize;
    return p;
  }
};

// Memory running out is a script error raised where the allocation failed:
// the handler hears of it with the place, a script's catch can take it, and
// the VM goes on; whether the failing block is large (an array's values) or
// small (one more table with nothing left, the chain kept by a global).
TEST(SqAlloc, MemoryRunningOutIsAScriptErrorWithItsPlace) {
  BudgetAllocator memory;
  memory.budget = 16 << 20;
  HSQUIRRELVM vm = sq_openwithalloc(1024, BudgetAllocator::Alloc, &memory);
  sq_setprintfunc(vm, CapturePrint);
  sq_newclosure(vm, ErrorHandler, 0);
  sq_seterrorhandler(vm);
  sq_setcompilererrorhandler(vm, CompileError);
  auto run = [&](const std::string& code) {
    const SQInteger top = sq_gettop(vm);
    bool ok = SQ_SUCCEEDED(sq_compilebuffer(vm, code.c_str(), (SQInteger)code.size(), "test", SQTrue));
    sq_pushroottable(vm);
    ok = ok && SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
    sq_settop(vm, top);
    return ok;
  };
  struct Case {
    const char* code;
    const char* handled;
  };
  const Case cases[] = {
      {"function fill() {\n  local a = [];\n  while (true) a.append(a.len() + 0.5);\n}\nfill();", "out of memory in fill:3"},
      {"function chain() {\n  ::kept <- null;\n  while (true) ::kept = {next = ::kept};\n}\nchain();", "out of memory in chain:3"},
      {"::kept <- [];\nfunction add(n) { ::kept.append(\"k\" + n); }\nwhile (true) add(::kept.len());", "out of memory in add:2"},
      // Paths that grow a block in place report their own line too.
      {"function slots() {\n  local t = {};\n  local n = 0;\n  while (true) {\n    t[n] <- n;\n    n++;\n  }\n}\nslots();",
       "out of memory in slots:5"},
      {"function text() {\n  local s = \"\";\n  local n = 0;\n  while (true) {\n    s += \"0123456789abcdef\";\n    n++;\n  }\n}\ntext();",
       "out of memory in text:5"},
      // A sort's comparator keeps the name of its failure (not "compare func
      // failed"): the host tells the player of it.
      {"function cmp(a, b) {\n  local t = [];\n  while (true) t.append(t.len() + 0.5);\n}\n[3, 1, 2].sort(cmp);",
       "out of memory in main:5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    g_handled.clear();
    EXPECT_FALSE(run(c.code));
    EXPECT_EQ(g_handled, c.handled);
    sq_getlasterror(vm);
    const SQChar* error = "";
    sq_getstring(vm, -1, &error);
    EXPECT_STREQ(error, SQ_OUT_OF_MEMORY);
    sq_pop(vm, 1);
    // What a global kept goes, a chain one link after another.
    ASSERT_TRUE(run("::kept <- null;"));
  }

  g_handled.clear();
  g_out.clear();
  EXPECT_TRUE(run("local a = [];\ntry { while (true) a.append([a.len()]); } catch (e) { local n = a.len(); a = null; print(e + \" \" + (n > 1000)); }"));
  EXPECT_EQ(g_out, "out of memory true");
  EXPECT_EQ(g_handled, "");

  // Nothing left for the compiler either.
  const size_t budget = memory.budget;
  memory.budget = memory.used;
  const std::string source = "local t = {a = [1, 2, 3], b = \"text\"};\nreturn t;";
  EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(vm, source.c_str(), (SQInteger)source.size(), "tight", SQTrue)));
  EXPECT_EQ(g_compile_error.substr(g_compile_error.find(' ') + 1), SQ_OUT_OF_MEMORY) << g_compile_error;
  memory.budget = budget;
  g_out.clear();
  ASSERT_TRUE(run("local f = function(x) { return [x, x * 2]; };\nprint(f(2).len() + f(3)[1]);"));
  EXPECT_EQ(g_out, "8");
  sq_close(vm);
  EXPECT_EQ(memory.used, 0u);
}

// The C library's allocator, watched: the most its blocks ever held.
struct PeakAllocator {
  size_t used = 0, peak = 0;
  static void* Alloc(SQUserPointer ud, void* ptr, size_t osize, size_t nsize) {
    auto* self = static_cast<PeakAllocator*>(ud);
    const size_t old = ptr ? osize : 0;
    if (nsize == 0) {
      std::free(ptr);
      self->used -= old;
      return nullptr;
    }
    void* p = !ptr && osize == SQ_ALLOC_ZEROED ? std::calloc(1, nsize) : std::realloc(ptr, nsize);
    if (p) self->used = self->used - old + nsize;
    self->peak = std::max(self->peak, self->used);
    return p;
  }
};

// The VM's own bound on its memory: what stays within it runs; a runaway
// (a recursion that lengthens a string at each level, a growing array, table
// or blob) ends as "out of memory" at its place with the host never asked
// for more than the bound, and the VM gives its memory back and goes on.
TEST(SqMemoryBound, RefusesWhatPassesItAtItsPlace) {
  PeakAllocator memory;
  HSQUIRRELVM vm = sq_openwithalloc(1024, PeakAllocator::Alloc, &memory);
  sq_setprintfunc(vm, CapturePrint);
  sq_newclosure(vm, ErrorHandler, 0);
  sq_seterrorhandler(vm);
  sq_pushroottable(vm);
  sqstd_register_bloblib(vm);
  sq_pop(vm, 1);
  EXPECT_EQ(sq_getmemorylimit(vm), 0u);
  const size_t bound = 64 << 20;
  sq_setmemorylimit(vm, bound);
  EXPECT_EQ(sq_getmemorylimit(vm), bound);
  auto run = [&](const std::string& code) {
    const SQInteger top = sq_gettop(vm);
    bool ok = SQ_SUCCEEDED(sq_compilebuffer(vm, code.c_str(), (SQInteger)code.size(), "test", SQTrue));
    sq_pushroottable(vm);
    ok = ok && SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
    sq_settop(vm, top);
    return ok;
  };
  const size_t at_rest = sq_getmemoryused(vm);
  EXPECT_LE(at_rest, memory.used) << "the VM counts what it asked the host for";

  // Most of the bound, held at once: a million values and a 16 MB string.
  g_out.clear();
  ASSERT_TRUE(run("local a = [];\nfor (local i = 0; i < 1000000; i++) a.append(i);\n"
                  "local s = \"0123456789abcdef\";\nwhile (s.len() < (16 << 20)) s += s;\nprint(a.len() + s.len());"));
  EXPECT_EQ(g_out, std::to_string(1000000 + (16 << 20)));
  EXPECT_GT(memory.peak, size_t(32) << 20);

  struct Case {
    const char* code;
    const char* handled;
  };
  const Case cases[] = {
      {"function title(t) {\n  title(\"Night Train - \" + t);\n}\ntitle(\"\");", "out of memory in title:2"},
      {"function fill() {\n  local a = [];\n  while (true) a.append(a.len());\n}\nfill();", "out of memory in fill:3"},
      {"function slots() {\n  local t = {};\n  for (local n = 0; ; n++) t[n] <- n;\n}\nslots();",
       "out of memory in slots:3"},
      {"function frames(n) {\n  local a = [n, n, n, n, n, n, n, n];\n  return frames(n + 1) + a.len();\n}\nframes(0);",
       "out of memory in frames:2"},
      {"function bytes() {\n  local b = blob(0);\n  while (true) b.writen(0x41424344, 'i');\n}\nbytes();",
       "out of memory in bytes:3"},
      {"function big() {\n  return blob(100 << 20);\n}\nbig();", "cannot create blob: out of memory in big:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    g_handled.clear();
    memory.peak = memory.used;
    EXPECT_FALSE(run(c.code));
    EXPECT_EQ(g_handled, c.handled);
    // The host was never asked for more than the bound, less what the VM
    // holds outside it (its shared state, a few KB).
    EXPECT_LE(memory.peak, bound + (64 << 10));
    EXPECT_LE(sq_getmemoryused(vm), at_rest + (2 << 20)) << "the runaway's memory is given back";
  }

  // A bound below what is held refuses the next block; raised, the VM goes on.
  sq_setmemorylimit(vm, sq_getmemoryused(vm) / 2);
  g_handled.clear();
  EXPECT_FALSE(run("local a = array(1000, 0);"));
  sq_setmemorylimit(vm, bound);
  g_out.clear();
  ASSERT_TRUE(run("local f = function(x) { return [x, x * 2]; };\nprint(f(2).len() + f(3)[1]);"));
  EXPECT_EQ(g_out, "8");

  // What the host charges for the scripts (their pictures) shares the bound:
  // past it the charge is refused and the scripts' own blocks are too, until
  // it is given back.
  const size_t used = sq_getmemoryused(vm);
  EXPECT_FALSE(sq_chargememory(vm, bound - used + 1));
  EXPECT_EQ(sq_getmemoryused(vm), used);
  ASSERT_TRUE(sq_chargememory(vm, bound - used - 4096));
  EXPECT_EQ(sq_getmemoryused(vm), bound - 4096);
  g_handled.clear();
  EXPECT_FALSE(run("local a = array(100000, 0);"));
  EXPECT_NE(g_handled.find("out of memory"), std::string::npos) << g_handled;
  sq_releasememory(vm, bound - used - 4096);
  EXPECT_LE(sq_getmemoryused(vm), used);  // less the reserve, given back for the report
  EXPECT_TRUE(run("local a = array(100000, 0);"));
  sq_close(vm);
  EXPECT_EQ(memory.used, 0u);
}

// The library's error handler lists a runaway recursion's call stack by its
// ends and the count between (the whole stack would be 200,000 lines), and a
// stack of 100 frames, as the reference does, whole.
TEST_F(SqApi, TheCallStackDumpIsBounded) {
  sqstd_seterrorhandlers(v);
  auto lines = [](const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(line, at)) != std::string::npos; at += line.size()) n++;
    return n;
  };
  EXPECT_FALSE(Run("function down(n) {\n  return down(n + 1) + 1;\n}\ndown(0);"));
  EXPECT_EQ(LastError(), "stack overflow");
  EXPECT_LT(g_out.size(), 2000u);
  EXPECT_EQ(lines(g_out, "*FUNCTION [down()] test line [2]\n"), 19u);
  EXPECT_EQ(lines(g_out, "*FUNCTION [main()] test line [4]\n"), 1u);
  EXPECT_NE(g_out.find("*FUNCTION [down()] test line [2]\n... 199980 more frames ...\n*FUNCTION [down()] test line [2]\n"),
            std::string::npos)
      << g_out;
  g_out.clear();
  EXPECT_FALSE(Run("function down(n) {\n  if (n == 0) throw \"bottom\";\n  return down(n - 1) + 1;\n}\ndown(98);"));
  EXPECT_EQ(lines(g_out, "*FUNCTION [down()] test line ["), 99u);
  EXPECT_EQ(lines(g_out, "more frames"), 0u);
}

TEST_F(SqApi, SetAndGetErrorsForMissingKeys) {
  sq_newtable(v);
  sq_pushstring(v, "k", -1);
  sq_pushinteger(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_set(v, -3)));
  EXPECT_EQ(LastError(), "the index 'k' does not exist");
  sq_settop(v, 1);
  sq_pushstring(v, "k", -1);
  EXPECT_TRUE(SQ_FAILED(sq_get(v, -2)));
  EXPECT_EQ(LastError(), "the index doesn't exist");
  sq_settop(v, 1);
  sq_pushstring(v, "k", -1);
  sq_pushinteger(v, 5);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_newslot(v, -3, SQFalse)));
  // sq_next walks the slots from a null iterator.
  sq_pushnull(v);
  int n = 0;
  while (SQ_SUCCEEDED(sq_next(v, -2))) {
    SQInteger val;
    sq_getinteger(v, -1, &val);
    EXPECT_EQ(val, 5);
    sq_pop(v, 2);
    n++;
  }
  EXPECT_EQ(n, 1);
}

TEST_F(SqApi, ValueConversionsAndPrintIsNotAFormat) {
  sq_pushfloat(v, -2.75f);
  SQInteger i;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, -1, &i)));
  EXPECT_EQ(i, -2);
  sq_pushinteger(v, 3);
  SQFloat f;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getfloat(v, -1, &f)));
  EXPECT_EQ(f, 3.0f);
  sq_pushstring(v, "ab\0cd", -1);
  EXPECT_EQ(sq_getsize(v, -1), 2);
  sq_newarray(v, 3);
  EXPECT_EQ(sq_getsize(v, -1), 3);
  ASSERT_TRUE(Run("print(\"%s %d %n\");"));
  EXPECT_EQ(g_out, "%s %d %n");
}

}  // namespace

namespace {

TEST_F(SqApi, HostileScriptsFailCleanly) {
  // Deep nesting is a compile error, not a C stack overflow.
  std::string deep = "return " + std::string(3000, '(') + "1" + std::string(3000, ')') + ";";
  EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, deep.c_str(), (SQInteger)deep.size(), "deep", SQFalse)));
  EXPECT_EQ(LastError(), "expression or statement nested too deeply");
  // A generator that drops the last reference to itself while it runs.
  ASSERT_TRUE(Run("function body() { ::g = null; yield 1; yield 2; }\n"
                  "::g <- body();\n"
                  "local r = resume ::g;\n"
                  "print(r);"));
  EXPECT_EQ(g_out, "1");
  // Integer division corner cases are defined.
  g_out.clear();
  ASSERT_TRUE(Run("local m = -2147483647 - 1\n"
                  "print((m / -1) + \" \" + (m % -1) + \" \");\n"
                  "try { print(1 % 0); } catch(e) print(e);"));
  EXPECT_EQ(g_out, "-2147483648 0 division by zero");
}

TEST_F(SqApi, FramesStayValidWhenMetamethodsNestDeeply) {
  // Each level is an arithmetic metamethod called from inside the interpreter
  // loop; the levels below keep running on their own frames afterwards.
  ASSERT_TRUE(Run("class N { n = 0; constructor(k) { n = k; }\n"
                  "  function _div(o) { return n <= 0 ? 0 : 1 + (N(n - 1) / o); } }\n"
                  "print(N(150) / 1);"));
  EXPECT_EQ(g_out, "150");
}

TEST_F(SqApi, ASpentStepBudgetStaysSpent) {
  // Catching the error does not buy more steps: loops and recursion both end.
  sq_setstepbudget(v, 1000);
  EXPECT_FALSE(Run("while (true) { try { while (true) {} } catch (e) {} }"));
  EXPECT_EQ(LastError(), "the step budget is exhausted");
  EXPECT_FALSE(Run("function f() { try { f(); } catch (e) {} f(); }\nf();"));
  EXPECT_EQ(LastError(), "the step budget is exhausted");
}

// The host's close request: the hook counts its calls and the VMs that asked,
// and says "stop" once `stop_after` calls have been made (0 = never).
struct CloseRequest {
  int calls = 0;
  int stop_after = 0;
  std::vector<HSQUIRRELVM> askers;
};
CloseRequest g_close;

SQBool CloseHook(HSQUIRRELVM v) {
  g_close.calls++;
  g_close.askers.push_back(v);
  return g_close.stop_after && g_close.calls >= g_close.stop_after ? SQTrue : SQFalse;
}

TEST_F(SqApi, ACloseRequestEndsLoopsRecursionAndThreadsAndCatchCannotSwallowIt) {
  struct Case {
    const char* what;
    const char* code;
  };
  const Case cases[] = {
      {"loop", "local n = 0; while (true) n++;"},
      {"recursion", "function f(n) { return n + f(n + 1); }\nf(0);"},
      {"catch", "while (true) { try { while (true) {} } catch (e) { print(\"caught \" + e); } }"},
      {"catch loops on", "while (true) { try { while (true) {} } catch (e) { for (;;) {} } }"},
      {"thread", "local t = newthread(function() { while (true) {} });\n"
                 "try { t.call(); } catch (e) { print(\"caught \" + e); }"},
      {"generator", "function g() { local i = 0; while (true) yield i++; }\n"
                    "try { foreach (x in g()) {} } catch (e) { print(\"caught \" + e); }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_close = CloseRequest{};
    g_close.stop_after = 3;
    g_out.clear();
    sq_setinterrupthook(v, CloseHook, 50);
    EXPECT_FALSE(Run(c.code));
    EXPECT_EQ(LastError(), "the script was interrupted");
    EXPECT_EQ(g_out, "");
    EXPECT_GE(g_close.calls, 3);
  }
  // The thread asks the hook with its own handle.
  g_close = CloseRequest{};
  g_close.stop_after = 20;
  sq_setinterrupthook(v, CloseHook, 1);
  EXPECT_FALSE(Run("newthread(function() { while (true) {} }).call();"));
  ASSERT_FALSE(g_close.askers.empty());
  EXPECT_NE(g_close.askers.back(), v);
}

TEST_F(SqApi, TheCloseHookIsAskedAboutEveryIntervalAndClearingItLetsScriptsRun) {
  g_close = CloseRequest{};
  sq_setinterrupthook(v, CloseHook, 100);
  ASSERT_TRUE(Run("for (local i = 0; i < 1000; i++) {}\nprint(\"ran\");"));
  EXPECT_EQ(g_out, "ran");
  EXPECT_GE(g_close.calls, 9);
  EXPECT_LE(g_close.calls, 11);

  // Once it said stop, every run fails until the request is withdrawn...
  g_close = CloseRequest{};
  g_close.stop_after = 1;
  EXPECT_FALSE(Run("while (true) {}"));
  EXPECT_FALSE(Run("print(\"still\");"));
  EXPECT_EQ(LastError(), "the script was interrupted");
  // ...by the hook answering no,
  g_close.stop_after = 0;
  g_out.clear();
  EXPECT_TRUE(Run("for (local i = 0; i < 500; i++) {}\nprint(\"again\");"));
  EXPECT_EQ(g_out, "again");
  // or by clearing the hook, which also stops asking it.
  g_close = CloseRequest{};
  g_close.stop_after = 1;
  EXPECT_FALSE(Run("while (true) {}"));
  sq_setinterrupthook(v, nullptr, 0);
  int asked = g_close.calls;
  g_out.clear();
  EXPECT_TRUE(Run("for (local i = 0; i < 500; i++) {}\nprint(\"cleared\");"));
  EXPECT_EQ(g_out, "cleared");
  EXPECT_EQ(g_close.calls, asked);
}

TEST_F(SqApi, TheStepBudgetAndTheCloseHookShareTheCountWithoutDisturbingEachOther) {
  g_close = CloseRequest{};
  sq_setinterrupthook(v, CloseHook, 7);
  sq_setstepbudget(v, 1000);
  EXPECT_FALSE(Run("while (true) {}"));
  EXPECT_EQ(LastError(), "the step budget is exhausted");
  EXPECT_GE(g_close.calls, 130);
  EXPECT_LE(g_close.calls, 145);
}

}  // namespace
