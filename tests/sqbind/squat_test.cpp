// The VM wrapper: getters with defaults, registration, natives' helpers and
// the three hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "foundation/block_pool.h"
#include "sqbind/script_memory.h"
#include "sqbind/squat.h"
#include "tests/support/vm_fixture.h"

namespace {

using sqbindtest::VmTest;

// The fixture adds nothing beyond VmTest.
class SquatTest : public VmTest {};

TEST_F(SquatTest, GettersGiveTheirDefaultForMissingOrOtherValues) {
  struct Case {
    const char* what;
    const char* values;  // script returning an array pushed value by value
    SQInteger idx;
    int32_t expected;
  };
  // Elements are pushed one per stack slot, so idx names a slot: 1 is the first element, -1 the
  // last, and an index past either end or 0 gives the default.
  const Case ints[] = {
      {"index past the top", "[1, 2]", 3, 0},
      {"string", "[1, 2, \"9\"]", 3, 0},
      {"float truncates", "[1, 2, 2.9]", 3, 2},
      {"negative float truncates toward zero", "[1, 2, -2.9]", 3, -2},
      {"integer", "[1, 2, 77]", 3, 77},
      {"bool", "[true]", 1, 0},
      {"null", "[null]", 1, 0},
      {"negative index from the top", "[5, 6]", -1, 6},
      {"negative index past the bottom", "[5, 6]", -3, 0},
      {"index 0", "[5]", 0, 0},
  };
  for (const Case& c : ints) {
    SCOPED_TRACE(c.what);
    Squat::Section section(system_vm);
    // Emptying the stack puts the array at slot 1. The loop copies its elements above it, then
    // removing slot 1 shifts them down to start at slot 1.
    sq_settop(vm(), 0);
    Run(std::string("return ") + c.values + ";");
    const SQInteger n = sq_getsize(vm(), -1);
    for (SQInteger i = 0; i < n; ++i) {
      sq_pushinteger(vm(), i);
      sq_get(vm(), 1);
    }
    sq_remove(vm(), 1);
    EXPECT_EQ(system_vm.GetInt(c.idx, 0), c.expected);
  }
  Squat::Section section(system_vm);
  sq_settop(vm(), 0);
  // Stack 5, 1, "s". A getter whose slot holds another kind of value, or a slot past the top (9),
  // gives its default; an integer still reads as a float (5.0).
  sq_pushinteger(vm(), 5);
  sq_pushinteger(vm(), 1);
  sq_pushstring(vm(), "s", -1);
  EXPECT_FALSE(system_vm.GetBool(2, false)) << "an integer is no bool";
  EXPECT_TRUE(system_vm.GetBool(2, true));
  EXPECT_FLOAT_EQ(system_vm.GetFloat(1, 0), 5.0f);
  EXPECT_FLOAT_EQ(system_vm.GetFloat(3, 1.5f), 1.5f);
  EXPECT_STREQ(system_vm.GetString(3, ""), "s");
  EXPECT_STREQ(system_vm.GetString(1, "dflt"), "dflt");
  EXPECT_STREQ(system_vm.GetString(9, "dflt"), "dflt");
}

// Set by record_signature for the tests to inspect.
std::string signature;

// A non-owning wrapper, so the VM stays open when squat goes out of scope. Returning 0 makes the
// call yield null.
SQInteger record_signature(HSQUIRRELVM v) {
  Squat squat(v, false);
  signature = squat.Signature();
  return 0;
}

TEST_F(SquatTest, SignatureHasOneLetterPerSlotAndNulForNatives) {
  Native("sig", record_signature);
  // Worked: the instance gives x, 3 gives i, and the native print gives NUL. The second call
  // spells out null, bool, float, string, table, array, closure, class and weakref.
  Run("class C {} sig.call(C(), 3, print);");
  EXPECT_EQ(signature, std::string("xi\0", 3));
  Run("sig.call(null, true, 1.5, \"s\", {}, [], function() {}, C, getroottable().weakref());");
  EXPECT_EQ(signature, "obfstacyr");
}

// 300 bytes, longer than Throw keeps.
SQInteger throw_long(HSQUIRRELVM v) {
  Squat squat(v, false);
  return squat.Throw("%s", std::string(300, 'e').c_str());
}

TEST_F(SquatTest, ThrowCutsItsTextTo255Bytes) {
  Native("thrower", throw_long);
  EXPECT_EQ(RunInt("try { thrower(); } catch (e) { return e.len(); } return -1;"), 255);
}

TEST_F(SquatTest, PrintSendsAtMost2047Bytes) {
  // "%d" comes out literally. The 3000-byte string is cut to 2047 bytes.
  Run("print(\"ab%d\");");
  EXPECT_EQ(printed(), "ab%d") << "the text is never used as a format";
  printed().clear();
  Run("local s = \"\"; for (local i = 0; i < 3000; i++) s += \"x\"; print(s);");
  EXPECT_EQ(printed(), std::string(2047, 'x'));
  EXPECT_TRUE(log().empty()) << "print writes nothing to the error log";
}

TEST_F(SquatTest, RuntimeErrorsNameWhereTheyArose) {
  // The second argument is the source name. With "" the line reads "error on:  f(3)", with two
  // spaces. The throw null in "src" logs nothing.
  Run("function f(n) {\n  local x = 1;\n  return n.nothing;\n}\nf(1);", "");
  Run("function g() { throw null; }\ng();", "src");
  const auto lines = log();
  ASSERT_EQ(lines.size(), 1u) << "a null error reaches no hook";
  EXPECT_EQ(lines[0], "error on:  f(3)");
}

TEST_F(SquatTest, CompileErrorsAreLoggedWithSourceAndLine) {
  // The place is the source name with the line, 2, in brackets.
  Run("local a = 1;\nlocal = ;", "start[12]");
  const auto lines = log();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("compile error: start[12](2) ", 0), 0u) << lines[0];
}

TEST_F(SquatTest, RegistrationWritesSlotsAndReportsFailures) {
  {
    Squat::Section section(system_vm);
    sq_pushconsttable(vm());
    // Bound in the const table, ID_TEST is visible to scripts but is no root slot. AsignInt
    // overwrites number, logs missing without creating it, and Func on an integer logs its
    // failure, so two lines in all.
    system_vm.BindInt(-1, "ID_TEST", 0xFF01);
    sq_pushroottable(vm());
    system_vm.SetString(-1, "greeting", "hello");
    system_vm.BindInt(-1, "number", 1);
    system_vm.AsignInt(-1, "number", 2);
    system_vm.AsignInt(-1, "missing", 3);
    sq_pushinteger(vm(), 5);  // not a table
    system_vm.Func(-1, "f", record_signature, ".", 1);
  }
  EXPECT_EQ(RunInt("return ID_TEST;"), 0xFF01);
  EXPECT_EQ(RunInt("return \"ID_TEST\" in getroottable() ? 1 : 0;"), 0) << "constants are no root slots";
  EXPECT_EQ(RunString("return greeting;"), "hello");
  EXPECT_EQ(RunInt("return number;"), 2);
  EXPECT_EQ(RunInt("return \"missing\" in getroottable() ? 1 : 0;"), 0);
  const auto lines = log();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Squat::AsignInt: the index 'missing' does not exist");
  EXPECT_EQ(lines[1].rfind("Squat::Func: ", 0), 0u) << lines[1];
}

TEST_F(SquatTest, ParameterChecksRunBeforeTheNative) {
  signature.clear();
  // ".i" with SQ_MATCHTYPEMASKSTRING demands exactly two parameters; -2 means at least two. A
  // failed check never enters the native, so signature stays empty. Worked: atleast("a", 2, 3)
  // gives t (the root this), s, i, i.
  Native("exact", record_signature, ".i", SQ_MATCHTYPEMASKSTRING);
  Native("atleast", record_signature, ".s", -2);
  EXPECT_EQ(RunString("try { exact(1, 2); } catch (e) { return e; }"), "wrong number of parameters");
  EXPECT_EQ(RunString("try { exact(\"s\"); } catch (e) { return e; }"),
            "parameter 1 has an invalid type 'string' ; expected: 'integer'");
  EXPECT_EQ(signature, "");
  Run("atleast(\"a\", 2, 3);");
  EXPECT_EQ(signature, "tsii");
}

// A C++ exception thrown straight out of a native.
SQInteger throw_std_error(HSQUIRRELVM) { throw std::runtime_error("engine"); }

TEST_F(SquatTest, TheStackTopSurvivesAnEngineException) {
  Native("boom", throw_std_error);
  sq_pushinteger(vm(), 1);
  const SQInteger top = sq_gettop(vm());
  // The section restores the top while the exception unwinds through it.
  EXPECT_THROW(
      {
        Squat::Section section(system_vm);
        sq_pushroottable(vm());
        sq_pushstring(vm(), "boom", -1);
        sq_get(vm(), -2);
        sq_pushroottable(vm());
        sq_call(vm(), 1, SQTrue, SQTrue);
      },
      std::runtime_error);
  EXPECT_EQ(sq_gettop(vm()), top);
  EXPECT_EQ(RunInt("return 40 + 2;"), 42) << "the VM stays usable";
}

// The engine's VM takes its memory from foundation's pool, large blocks (a
// table of 200000 slots, an array of as many values) as well as small ones.
TEST_F(SquatTest, TheSystemVmAllocatesFromTheBlockPool) {
  // ud starts as its own address, so the check shows sq_getallocator overwrote it with nullptr.
  SQUserPointer ud = &ud;
  EXPECT_EQ(sq_getallocator(vm(), &ud), &block_pool_realloc);
  EXPECT_EQ(ud, nullptr);
  // Worked: every t[i] and a[i] is i, so the differences sum to 0, plus 200000 + 200000, giving
  // 400000.
  EXPECT_EQ(RunInt("local t = {}, a = [];"
                   "for (local i = 0; i < 200000; i++) { t[i] <- i; a.append(i); }"
                   "local n = 0; foreach (k, v in t) n += v - a[k]; return n + t.len() + a.len();"),
            400000);
}

TEST_F(SquatTest, ANonOwningWrapperLeavesTheVmOpen) {
  { Squat borrowed(vm(), false); }
  EXPECT_EQ(RunInt("return 6 * 7;"), 42);
  HSQUIRRELVM other = sq_open(64);
  Squat owner;
  // Reset with true takes ownership. The next Reset closes that VM and leaves vm null.
  owner.Reset(other, true);
  owner.Reset(nullptr, false);  // closes it; ASan would see a leak otherwise
  EXPECT_EQ(owner.vm, nullptr);
}

// The scripts' bound: a share of the machine unless TAVI_SCRIPT_MEMORY (MiB)
// says otherwise, more than the machine included; what is no such number is
// logged and the default holds, and an empty value is no setting. The system VM opens under it.
TEST_F(SquatTest, TheScriptMemoryBoundIsTheSettingOrAShareOfTheMachine) {
  // Worked: the share is the smaller of 2 GiB and a quarter of RAM; RAM above 1 GiB is required.
  const uint64_t ram = physical_memory();
  ASSERT_GT(ram, uint64_t(1) << 30);
  const size_t share = std::min<uint64_t>(uint64_t(2048) << 20, ram / 4);
  unsetenv("TAVI_SCRIPT_MEMORY");
  EXPECT_EQ(script_memory_bound(), share);
  EXPECT_EQ(sq_getmemorylimit(vm()), share);
  struct Case {
    const char* value;
    size_t bound;
  } cases[] = {{"64", size_t(64) << 20}, {"32", size_t(32) << 20}, {"1048576", size_t(1) << 40},
               {"31", share}, {"16", share}, {"0", share}, {"", share}, {"-64", share}, {"64M", share}, {" 64", share}};
  for (const Case& c : cases) {
    setenv("TAVI_SCRIPT_MEMORY", c.value, 1);
    EXPECT_EQ(script_memory_bound(), c.bound) << c.value;
  }
  unsetenv("TAVI_SCRIPT_MEMORY");
  // An empty value is no setting: six lines for the seven others.
  EXPECT_EQ(log().size(), 6u);
  // The last rejected value, " 64", is quoted as given after the '=', with the share shown in MiB.
  EXPECT_EQ(log().back(), "TAVI_SCRIPT_MEMORY= 64: not a number of MiB from 32 to 1073741824; the scripts' bound stays " +
                              std::to_string(share >> 20) + " MiB");
}

}  // namespace
