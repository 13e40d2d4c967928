// sqbaselib.cpp - the base library and the default delegates of the built-in types.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sqclass.h"
#include "sqfuncproto.h"
#include "squirrel.h"
#include "sqvm.h"

namespace {

// Index 1 holds the receiver of a delegate method (natives here read their own object there), so a
// global's first script argument is at index 2.
SQObjectPtr& Arg(HSQUIRRELVM v, SQInteger i) { return v->StackAt(i); }
// The count includes the receiver slot, so Nargs(v) > 2 means a second script argument was passed.
SQInteger Nargs(HSQUIRRELVM v) { return sq_gettop(v); }
// A native returns how many values it pushed; 1 makes the value just pushed the call's result.
SQInteger Ret(HSQUIRRELVM v, const SQObjectPtr& o) {
  v->Push(o);
  return 1;
}
// Raises m as the script error and hands back the API's result code, which the caller returns from
// the native as is.
SQInteger Fail(HSQUIRRELVM v, const std::string& m) { return sq_throwerror(v, m.c_str()); }

// A string's leading number, as the C library reads it: with a '.'
// anywhere, strtod (so "1.5e3x" is 1500); otherwise strtol in 32 bits,
// saturating (so "12abc" is 12, "1e3" is 1, "0x1F" is 0).
bool StrToNum(const char* s, SQObjectPtr& res, bool wantfloat) {
  char* end;
  if (std::strchr(s, '.')) {
    SQFloat f = (SQFloat)std::strtod(s, &end);
    // No character was consumed ("abc", or a lone "."), so the caller raises "cannot convert the
    // string" rather than returning 0.
    if (end == s) return false;
    // An integer wanted from a string with a '.' goes through the float and sq_tointeger, so
    // "7.0x" reads as 7.
    res = wantfloat ? SQObjectPtr(f) : SQObjectPtr(sq_tointeger(SQObjectPtr(f)));
    return true;
  }
  long l = std::strtol(s, &end, 10);
  if (end == s) return false;
  // Clamps to the 32-bit range that _intsize_ reports: on a 64-bit long "9999999999" gives
  // 2147483647 and "-9999999999" gives -2147483648.
  SQInteger i = l > INT32_MAX ? INT32_MAX : (l < INT32_MIN ? INT32_MIN : (SQInteger)l);
  res = wantfloat ? SQObjectPtr((SQFloat)i) : SQObjectPtr(i);
  return true;
}

// ---- globals ----

SQInteger base_print(HSQUIRRELVM v) {
  // The converted string is read from the stack top; with no print function installed the
  // conversion still runs but nothing is written.
  sq_tostring(v, 2);
  const SQChar* s;
  sq_getstring(v, -1, &s);
  if (v->_ss->_printfunc) v->_ss->_printfunc(v, "%s", s);
  return 0;
}
SQInteger base_assert(HSQUIRRELVM v) {
  // Only a value that sq_isfalse accepts raises; the native returns no value, so a passing assert
  // yields null.
  if (sq_isfalse(Arg(v, 2))) return Fail(v, "assertion failed");
  return 0;
}
SQInteger base_array(HSQUIRRELVM v) {
  // The size is converted with sq_tointeger, and the limit below is 16777216 elements, the same
  // cap that extend and resize use.
  SQInteger n = sq_tointeger(Arg(v, 2));
  if (n < 0) return Fail(v, "negative size");
  if (n > 16 * 1024 * 1024) return Fail(v, "size too big");
  SQArray* a = SQArray::Create(v->_ss, n);
  if (Nargs(v) > 2)
    for (auto& x : a->_values) x = Arg(v, 3);
  return Ret(v, SQObjectPtr(a));
}
SQInteger base_dummy(HSQUIRRELVM) { return 0; }
// The name returned by sq_typename is wrapped in a new script string.
SQInteger base_type(HSQUIRRELVM v) { return Ret(v, SQObjectPtr(v->_ss->Str(sq_typename(Arg(v, 2))))); }
SQInteger base_getroottable(HSQUIRRELVM v) { return Ret(v, v->_roottable); }
// Both setters return null to scripts.
SQInteger base_setroottable(HSQUIRRELVM v) { return SQ_FAILED(sq_setroottable(v)) ? SQ_ERROR : 0; }
SQInteger base_getconsttable(HSQUIRRELVM v) { return Ret(v, v->_ss->_consts); }
SQInteger base_setconsttable(HSQUIRRELVM v) { return SQ_FAILED(sq_setconsttable(v)) ? SQ_ERROR : 0; }
// The length comes from sq_getsize, not from a terminator, so the whole buffer is compiled; the
// name defaults to "unnamedbuffer" for error messages and debug info.
SQInteger base_compilestring(HSQUIRRELVM v) {
  const SQChar* src;
  const SQChar* name = "unnamedbuffer";
  sq_getstring(v, 2, &src);
  if (Nargs(v) > 2) sq_getstring(v, 3, &name);
  if (SQ_FAILED(sq_compilebuffer(v, src, sq_getsize(v, 2), name, SQFalse))) return SQ_ERROR;
  // Returns 1, taking the compiled function that sq_compilebuffer left on the stack as the result.
  return 1;
}
// The value reported by sq_collectgarbage becomes the script's result.
SQInteger base_collectgarbage(HSQUIRRELVM v) { return Ret(v, SQObjectPtr(sq_collectgarbage(v))); }
SQInteger base_seterrorhandler(HSQUIRRELVM v) {
  // The parameter check fixes the call at two values, so the handler is at the stack top where the
  // API call takes it.
  sq_seterrorhandler(v);
  return 0;
}
SQInteger base_setdebughook(HSQUIRRELVM v) {
  sq_setdebughook(v);
  return 0;
}
SQInteger base_enabledebuginfo(HSQUIRRELVM v) {
  // Only null turns debug info off: false and 0 turn it on, as the reference has it.
  sq_enabledebuginfo(v, sq_type(Arg(v, 2)) == OT_NULL ? SQFalse : SQTrue);
  return 0;
}
SQInteger base_getstackinfos(HSQUIRRELVM v) {
  // Level 0 and up are passed straight to sq_stackinfos; a level deeper than the call stack makes
  // it fail, and the script then gets null rather than an error.
  SQInteger level = sq_tointeger(Arg(v, 2));
  SQStackInfos si;
  if (SQ_FAILED(sq_stackinfos(v, level, &si))) return 0;
  SQTable* t = SQTable::Create(v->_ss, 4);
  SQObjectPtr to(t);
  SQSharedState* ss = v->_ss;
  t->NewSlot(SQObjectPtr(ss->Str("func")), SQObjectPtr(ss->Str(si.funcname)));
  t->NewSlot(SQObjectPtr(ss->Str("src")), SQObjectPtr(ss->Str(si.source)));
  t->NewSlot(SQObjectPtr(ss->Str("line")), SQObjectPtr(si.line));
  SQTable* locals = SQTable::Create(ss, 0);
  SQObjectPtr lo(locals);
  SQUnsignedInteger seq = 0;
  // sq_getlocal pushes each local's value and returns its name, until it returns null; the value
  // is copied into the table and popped, so the stack ends as it began.
  while (const SQChar* name = sq_getlocal(v, (SQUnsignedInteger)level, seq++)) {
    locals->NewSlot(SQObjectPtr(ss->Str(name)), v->Top());
    v->Pop();
  }
  t->NewSlot(SQObjectPtr(ss->Str("locals")), lo);
  return Ret(v, to);
}
SQInteger base_newthread(HSQUIRRELVM v) {
  // Only script closures are accepted: natives and other callables are rejected here.
  if (Arg(v, 2)._type != OT_CLOSURE) return Fail(v, "a thread body must be a script function");
  // Copied before sq_newthread pushes, since a push can grow the stack and leave a reference into
  // it dangling.
  SQObjectPtr f = Arg(v, 2);
  HSQUIRRELVM t = sq_newthread(v, 1024);
  // The body is only stored here; thread_call runs it later. The return value of 1 hands back the
  // thread that sq_newthread pushed.
  t->_threadfunc = f;
  return 1;
}
SQInteger base_suspend(HSQUIRRELVM v) { return sq_suspendvm(v); }

// ---- numbers ----

SQInteger number_tofloat(HSQUIRRELVM v) {
  SQObjectPtr& o = Arg(v, 1);
  // A bool is read through _integer, so true.tofloat() gives 1.0 and false gives 0.0.
  return Ret(v, SQObjectPtr(o._type == OT_BOOL ? (SQFloat)_integer(o) : sq_tofloat(o)));
}
SQInteger number_tointeger(HSQUIRRELVM v) {
  SQObjectPtr& o = Arg(v, 1);
  return Ret(v, SQObjectPtr(o._type == OT_BOOL ? _integer(o) : sq_tointeger(o)));
}
SQInteger obj_tostring(HSQUIRRELVM v) {
  sq_tostring(v, 1);
  return 1;
}
SQInteger number_tochar(HSQUIRRELVM v) {
  const SQObjectPtr& o = Arg(v, 1);
  // Only the low byte of the integer survives the cast, so 65 becomes "A".
  char c = (char)(o._type == OT_BOOL ? _integer(o) : sq_tointeger(o));
  return Ret(v, SQObjectPtr(v->_ss->Str(&c, 1)));
}
SQInteger obj_weakref(HSQUIRRELVM v) {
  sq_weakref(v, 1);
  return 1;
}

// ---- strings ----

SQInteger obj_len(HSQUIRRELVM v) { return Ret(v, SQObjectPtr(sq_getsize(v, 1))); }
SQInteger string_tointeger(HSQUIRRELVM v) {
  SQObjectPtr r;
  // "12abc" gives 12 and "1e3" gives 1, per StrToNum; a string with no leading number raises.
  if (!StrToNum(_string(Arg(v, 1))->_val, r, false)) return Fail(v, "cannot convert the string");
  return Ret(v, r);
}
SQInteger string_tofloat(HSQUIRRELVM v) {
  SQObjectPtr r;
  if (!StrToNum(_string(Arg(v, 1))->_val, r, true)) return Fail(v, "cannot convert the string");
  return Ret(v, r);
}
// Resolves slice bounds; false with an error raised when they are bad.
bool SliceBounds(HSQUIRRELVM v, SQInteger len, SQInteger& s, SQInteger& e) {
  s = Nargs(v) > 1 ? sq_tointeger(Arg(v, 2)) : 0;
  e = Nargs(v) > 2 ? sq_tointeger(Arg(v, 3)) : len;
  if (s < 0) s += len;
  if (e < 0) e += len;
  if (s > e || s < 0) {
    sq_throwerror(v, "wrong indexes");
    return false;
  }
  if (e > len) {
    sq_throwerror(v, "slice out of range");
    return false;
  }
  return true;
}
SQInteger string_slice(HSQUIRRELVM v) {
  SQString* str = _string(Arg(v, 1));
  SQInteger s, e;
  if (!SliceBounds(v, str->_len, s, e)) return SQ_ERROR;
  // Copies the e - s bytes starting at offset s into a new string.
  return Ret(v, SQObjectPtr(v->_ss->Str(str->_val + s, e - s)));
}
SQInteger string_find(HSQUIRRELVM v) {
  SQString* str = _string(Arg(v, 1));
  SQString* sub = _string(Arg(v, 2));
  SQInteger start = Nargs(v) > 2 ? sq_tointeger(Arg(v, 3)) : 0;
  // A start outside 0..len returns null, just as a substring that is not found does.
  if (start < 0 || start > str->_len) return 0;
  std::string_view hay(str->_val, (size_t)str->_len);
  // An empty needle is found at the start offset itself, so "abc".find("", 3) returns 3.
  size_t p = hay.find(std::string_view(sub->_val, (size_t)sub->_len), (size_t)start);
  if (p == std::string_view::npos) return 0;
  return Ret(v, SQObjectPtr((SQInteger)p));
}
SQInteger string_case(HSQUIRRELVM v, bool upper) {
  SQString* str = _string(Arg(v, 1));
  std::string s(str->_val, (size_t)str->_len);
  // Case is changed byte by byte with the C library functions; the cast to unsigned char keeps
  // bytes above 127 from reaching them as negative values.
  for (auto& c : s) c = (char)(upper ? std::toupper((unsigned char)c) : std::tolower((unsigned char)c));
  return Ret(v, SQObjectPtr(v->_ss->Str(s.data(), (SQInteger)s.size())));
}
SQInteger string_tolower(HSQUIRRELVM v) { return string_case(v, false); }
SQInteger string_toupper(HSQUIRRELVM v) { return string_case(v, true); }

// A native that applies an API call to its first argument and returns what
// the call pushed.
template <SQRESULT (*Apply)(HSQUIRRELVM, SQInteger)>
SQInteger ResultOf(HSQUIRRELVM v) {
  // Index 1 is the receiver; on failure the error the API call raised stands and the native
  // reports it.
  return SQ_FAILED(Apply(v, 1)) ? SQ_ERROR : 1;
}

// ---- tables ----

SQInteger table_rawset(HSQUIRRELVM v) {
  // The native returns no value, so a script call of rawset evaluates to null.
  if (SQ_FAILED(sq_rawset(v, 1))) return SQ_ERROR;
  return 0;
}
SQInteger table_rawdelete(HSQUIRRELVM v) {
  // The SQTrue asks for the removed value, which becomes the result.
  if (SQ_FAILED(sq_rawdeleteslot(v, 1, SQTrue))) return SQ_ERROR;
  return 1;
}
SQInteger container_rawin(HSQUIRRELVM v) {
  SQObjectPtr& o = Arg(v, 1);
  SQObjectPtr& k = Arg(v, 2);
  bool found = false;
  switch (o._type) {
    case OT_TABLE: found = _table(o)->FindNode(k) != nullptr; break;
    case OT_CLASS: found = _class(o)->FindMember(k) != nullptr; break;
    // An instance answers from its class's members only; values held in the instance's own slots
    // are not searched here.
    case OT_INSTANCE: found = _instance(o)->Class()->FindMember(k) != nullptr; break;
    // Any other receiver answers false.
    default: break;
  }
  return Ret(v, SQObjectPtr(found));
}
SQInteger obj_clear(HSQUIRRELVM v) {
  sq_clear(v, 1);
  return 0;
}

// ---- arrays ----

SQArray* Arr(HSQUIRRELVM v) { return _array(Arg(v, 1)); }
SQInteger array_append(HSQUIRRELVM v) {
  // Unlike extend and resize, append and push add no size cap.
  Arr(v)->_values.push_back(Arg(v, 2));
  return 0;
}
SQInteger array_extend(HSQUIRRELVM v) {
  // Copied first so that a.extend(a) does not read from a vector it is growing: push_back can
  // reallocate it.
  SQObjectPtrVec copy = _array(Arg(v, 2))->_values;
  if (Arr(v)->_values.size() + copy.size() > 16 * 1024 * 1024) return Fail(v, "size too big");
  for (auto& x : copy) Arr(v)->_values.push_back(x);
  return 0;
}
SQInteger array_pop(HSQUIRRELVM v) {
  auto& a = Arr(v)->_values;
  if (a.empty()) return Fail(v, "empty array");
  // Copied before pop_back, which would destroy the element that back() refers to.
  SQObjectPtr last = a.back();
  a.pop_back();
  return Ret(v, last);
}
SQInteger array_top(HSQUIRRELVM v) {
  auto& a = Arr(v)->_values;
  if (a.empty()) return Fail(v, "top() on a empty array");
  return Ret(v, a.back());
}
SQInteger array_insert(HSQUIRRELVM v) {
  auto& a = Arr(v)->_values;
  SQInteger idx = sq_tointeger(Arg(v, 2));
  // An index equal to the size appends; negative indexes are not counted from the end.
  if (idx < 0 || idx > (SQInteger)a.size()) return Fail(v, "index out of range");
  a.insert(a.begin() + idx, Arg(v, 3));
  return 0;
}
SQInteger array_remove(HSQUIRRELVM v) {
  auto& a = Arr(v)->_values;
  SQInteger idx = sq_tointeger(Arg(v, 2));
  if (idx < 0 || idx >= (SQInteger)a.size()) return Fail(v, "idx out of range");
  // Copied before erase, for the same reason as in pop.
  SQObjectPtr r = a[(size_t)idx];
  a.erase(a.begin() + idx);
  return Ret(v, r);
}
SQInteger array_resize(HSQUIRRELVM v) {
  auto& a = Arr(v)->_values;
  SQInteger n = sq_tointeger(Arg(v, 2));
  if (n < 0) return Fail(v, "negative size");
  if (n > 16 * 1024 * 1024) return Fail(v, "size too big");
  SQObjectPtr fill;
  if (Nargs(v) > 2) fill = Arg(v, 3);
  size_t old = a.size();
  a.resize((size_t)n);
  // Only the slots added by growing get the fill, null when no third argument is given; shrinking
  // drops the tail.
  for (size_t i = old; i < a.size(); i++) a[i] = fill;
  return 0;
}
SQInteger array_reverse(HSQUIRRELVM v) {
  sq_arrayreverse(v, 1);
  return 0;
}
SQInteger array_slice(HSQUIRRELVM v) {
  auto& a = Arr(v)->_values;
  SQInteger s, e;
  // Uses the same bound rules as string slices, so arr.slice(-2) takes the last two elements.
  if (!SliceBounds(v, (SQInteger)a.size(), s, e)) return SQ_ERROR;
  SQArray* r = SQArray::Create(v->_ss, 0);
  SQObjectPtr ro(r);
  r->_values.assign(a.begin() + s, a.begin() + e);
  return Ret(v, ro);
}

// Compares with the optional script function; false when it failed.
bool SortCompare(HSQUIRRELVM v, const SQObjectPtr& f, const SQObjectPtr& a, const SQObjectPtr& b, SQInteger& res) {
  // Without a comparator the VM's own ordering decides, and its failure (values it cannot order)
  // is passed back.
  if (f._type == OT_NULL) {
    if (!v->ObjCmp(a, b, res)) return false;
    return true;
  }
  // f, a and b are not stack slots, so growing the stack first is safe and
  // the four slots need no bounds check each.
  if (v->_top + 4 > v->_stacksize) v->EnsureStack(4);
  SQInteger top = v->_top;
  SQObjectPtr* s = v->_stack + top;
  s[0] = f;
  // The call layout is function, then this (the root table), then the two values, so the
  // comparator sees exactly two arguments besides this.
  s[1] = v->_roottable;
  s[2] = a;
  s[3] = b;
  v->_top = top + 4;
  SQObjectPtr r;
  bool ok = f._type == OT_CLOSURE ? v->CallScript(s[0], 3, top + 1, r) : v->Call(s[0], 3, top + 1, r, false);
  // The call may have moved the stack. The callee's return already emptied
  // its own slots, so mostly only the function is left to release.
  for (SQInteger n = top, end = std::max(v->_top, top + 4); n < end; n++)
    if (ISREFCOUNTED(v->_stack[n]._type)) v->_stack[n].Null();
  v->_top = top;
  if (!ok) {
    // Memory running out keeps its own name: the host tells the player of it.
    if (!(v->_lasterror._type == OT_STRING && _string(v->_lasterror) == _string(v->_ss->_outofmemory))) v->Raise("compare func failed");
    return false;
  }
  // Where the reference survives a comparator returning no number, it says this.
  if (r._type != OT_INTEGER && r._type != OT_FLOAT) {
    v->Raise("compare func failed");
    return false;
  }
  // A float result also goes through sq_tointeger; a positive result means a sorts after b.
  res = sq_tointeger(r);
  return true;
}

// Exchanging two slots leaves every reference count as it was.
inline void SwapRaw(SQObjectPtr& x, SQObjectPtr& y) {
  // Copies the raw SQObject parts, bypassing SQObjectPtr's assignment, so no reference is added or
  // released while elements move.
  SQObject t = x;
  static_cast<SQObject&>(x) = y;
  static_cast<SQObject&>(y) = t;
}

// Quicksort in place, comparing and swapping in exactly the reference's
// sequence (programs see the comparator calls and the order of ties). Ranges
// wait on an explicit stack, the left one first, so sorted input cannot
// exhaust the C stack. A comparator that shrinks the array gets an error.
bool QuickSort(HSQUIRRELVM v, const SQObjectPtr& f, SQArray* arr) {
  auto& a = arr->_values;
  // An empty array pushes the range {0, -1}, which the loop then skips.
  std::vector<std::pair<SQInteger, SQInteger>> ranges{{0, arr->Size() - 1}};
  auto at = [&](SQInteger i, SQObjectPtr& out) {
    // The comparator can shrink the array, so every read is checked against the current size and
    // raises instead of reading past the end.
    if (i >= arr->Size()) {
      v->Raise("the array was resized while sorting");
      return false;
    }
    out = a[(size_t)i];
    return true;
  };
  auto cmp = [&](SQInteger i, const SQObjectPtr& pivot, SQInteger& r) {
    SQObjectPtr x;
    if (!at(i, x)) return false;
    return SortCompare(v, f, x, pivot, r);
  };
  while (!ranges.empty()) {
    auto [l, r] = ranges.back();
    ranges.pop_back();
    // A range of zero or one element is already sorted.
    if (l >= r) continue;
    SQObjectPtr pivot;
    // The range's first element is the pivot; it stays there during partitioning and is swapped
    // into place at j afterwards.
    if (!at(l, pivot)) return false;
    // i starts at l and j one past r because both loops step before they test.
    SQInteger i = l, j = r + 1, c;
    // Without a comparator, runs of integers are scanned in place: nothing
    // runs meanwhile that could change the array.
    const bool ints = f._type == OT_NULL && pivot._type == OT_INTEGER;
    const SQInteger pv = ints ? _integer(pivot) : 0;
    auto plain = [&](SQInteger k) { return (size_t)k < a.size() && a[(size_t)k]._type == OT_INTEGER; };
    for (;;) {
      for (;;) {  // i moves up past the values not above the pivot
        ++i;
        if (ints)
          while (i <= r && plain(i) && _integer(a[(size_t)i]) <= pv) i++;
        if (i > r) break;
        // After the fast scan, an integer at i can only be above the pivot, so the scan stops with
        // no comparison.
        if (ints && plain(i)) break;  // above the pivot
        if (!cmp(i, pivot, c)) return false;
        if (c > 0) break;
      }
      for (;;) {  // j moves down past the values above it
        --j;
        if (ints)
          while (j >= 0 && plain(j) && _integer(a[(size_t)j]) > pv) j--;
        // With a consistent ordering j stops at the pivot's own slot at the latest; passing below
        // 0 means the comparator answered inconsistently.
        if (j < 0) {
          v->Raise("Invalid qsort, probably compare function defect");
          return false;
        }
        if (ints && plain(j)) break;  // not above the pivot
        if (!cmp(j, pivot, c)) return false;
        if (c <= 0) break;
      }
      if (i >= j) break;
      // When the array has shrunk below i, at() raises the resize error and returns false, which
      // ends the sort.
      if (i >= arr->Size()) return at(i, pivot);
      SwapRaw(a[(size_t)i], a[(size_t)j]);
    }
    if (l >= arr->Size()) return at(l, pivot);
    SwapRaw(a[(size_t)l], a[(size_t)j]);
    // The right part is pushed first, so the left part is taken next. Example [3,1,2]: pivot 3, i
    // runs past 1 and 2 to 3, j stops at 2, the swap of slots 0 and 2 gives [2,1,3], and the
    // ranges {3,2} and {0,1} are pushed.
    ranges.push_back({j + 1, r});
    ranges.push_back({l, j - 1});
  }
  return true;
}

SQInteger array_sort(HSQUIRRELVM v) {
  // The array and comparator are held in locals because comparator calls can move the stack that
  // Arg points into.
  SQObjectPtr arr = Arg(v, 1);
  SQObjectPtr f;
  if (Nargs(v) > 1) f = Arg(v, 2);
  return QuickSort(v, f, _array(arr)) ? 0 : SQ_ERROR;
}

// ---- functions ----

SQInteger closure_call(HSQUIRRELVM v) {
  SQInteger n = Nargs(v);
  // Stack slot 1 is the closure and the rest are this and the arguments, so n - 1 values are
  // passed; the last flag asks sq_call to raise the error.
  if (SQ_FAILED(sq_call(v, n - 1, SQTrue, SQTrue))) return SQ_ERROR;
  return 1;
}
SQInteger closure_pcall(HSQUIRRELVM v) {
  SQInteger n = Nargs(v);
  // Differs from call only in the last flag given to sq_call.
  if (SQ_FAILED(sq_call(v, n - 1, SQTrue, SQFalse))) return SQ_ERROR;
  return 1;
}
SQInteger closure_acall_impl(HSQUIRRELVM v, bool raise) {
  SQObjectPtr arr = Arg(v, 2);
  // The values are copied before sq_settop drops the array from the stack; element 0 becomes this,
  // so an empty array has no this and is rejected.
  auto vals = _array(arr)->_values;
  if (vals.empty()) return Fail(v, "wrong number of parameters");
  // Only the closure is kept on the stack, and the array's values are pushed after it as this and
  // the arguments.
  sq_settop(v, 1);
  for (auto& x : vals) v->Push(x);
  if (SQ_FAILED(sq_call(v, (SQInteger)vals.size(), SQTrue, raise ? SQTrue : SQFalse))) return SQ_ERROR;
  return 1;
}
SQInteger closure_acall(HSQUIRRELVM v) { return closure_acall_impl(v, true); }
// A table describing a function; the keys go in in this order.
SQInteger closure_getinfos(HSQUIRRELVM v) {
  SQSharedState* ss = v->_ss;
  const SQObjectPtr& o = Arg(v, 1);
  SQTable* t = SQTable::Create(ss, 4);
  SQObjectPtr res(t);
  auto slot = [&](const char* k, const SQObjectPtr& val) { t->NewSlot(SQObjectPtr(ss->Str(k)), val); };
  if (o._type == OT_CLOSURE) {
    SQFunctionProto* f = _closure(o)->Proto();
    SQArray* params = SQArray::Create(ss, 0);
    SQObjectPtr po(params);
    // The first _nparams local records are the parameters, with 'this' first, since the compiler
    // declares this before the parameter names.
    for (SQInteger n = 0; n < f->_nparams && n < (SQInteger)f->_localvars.size(); n++)
      params->_values.push_back(f->_localvars[(size_t)n].name);
    // A function with varargs lists "..." as its last parameter.
    if (f->_varparams) params->_values.push_back(SQObjectPtr(ss->Str("...")));
    slot("native", SQObjectPtr(false));
    slot("name", f->_name);
    slot("src", f->_sourcename);
    slot("parameters", po);
    slot("varargs", SQObjectPtr(f->_varparams));
  } else {
    SQNativeClosure* nc = _nativeclosure(o);
    slot("native", SQObjectPtr(true));
    slot("name", nc->_name);
    slot("paramscheck", SQObjectPtr(nc->_nparamscheck));
    SQObjectPtr typecheck;
    if (!nc->_typecheck.empty()) {
      SQArray* a = SQArray::Create(ss, 0);
      typecheck = SQObjectPtr(a);
      // Each entry of the native's type check list becomes an integer; with no list the typecheck
      // slot holds null.
      for (SQInteger m : nc->_typecheck) a->_values.push_back(SQObjectPtr(m));
    }
    slot("typecheck", typecheck);
  }
  return Ret(v, res);
}
SQInteger closure_pacall(HSQUIRRELVM v) { return closure_acall_impl(v, false); }

// ---- generators, threads, weak references ----

SQInteger generator_getstatus(HSQUIRRELVM v) {
  SQGenerator* g = _generator(Arg(v, 1));
  // Any state other than dead or running reads as "suspended".
  const char* s = g->_state == SQGenerator::eDead ? "dead" : (g->_state == SQGenerator::eRunning ? "running" : "suspended");
  return Ret(v, SQObjectPtr(v->_ss->Str(s)));
}

SQInteger thread_call(HSQUIRRELVM v) {
  SQVM* t = _thread(Arg(v, 1));
  // Only an idle thread that has a body can be called.
  if (t->_state != SQVM::IDLE || t->_threadfunc._type == OT_NULL) return Fail(v, "wrong status");
  // A thread whose function has returned keeps the result on its stack and
  // cannot be called again (one that failed can).
  if (t->_state == SQVM::IDLE && (!t->_calls.empty() || sq_gettop(t) > 0)) return Fail(v, "wrong status");
  // Holds the thread alive for the call, in case the caller's stack slot is moved or cleared while
  // it runs.
  SQObjectPtr keep = Arg(v, 1);
  SQInteger nargs = Nargs(v);
  t->Push(t->_threadfunc);
  t->Push(t->_roottable);
  for (SQInteger i = 2; i <= nargs; i++) t->Push(Arg(v, i));
  t->_state = SQVM::RUNNING;
  SQObjectPtr out;
  // nargs counts the thread slot in v, matching the root table pushed in t, so base lands on the
  // root table (this). Example: t.call(a, b) gives nargs 3; t holds function, root, a, b; top - 3
  // is the root's slot.
  SQInteger base = t->_top - nargs;
  // Errors inside a thread call no error handler; the caller gets them.
  bool ok = t->Call(t->_threadfunc, nargs, base, out, false);
  // A suspended thread keeps its stack and running state for wakeup; otherwise the function, this
  // and the arguments (nargs + 1 values) are popped and only the result stays.
  if (!t->_suspended) {
    t->Pop(nargs + 1);
    t->_state = SQVM::IDLE;
    if (ok) t->Push(out);
  }
  if (!ok) {
    // The thread's error becomes the caller's, so the script sees it raised by call.
    v->_lasterror = t->_lasterror;
    return SQ_ERROR;
  }
  return Ret(v, out);
}

SQInteger thread_wakeup(HSQUIRRELVM v) {
  SQVM* t = _thread(Arg(v, 1));
  if (!t->_suspended) {
    // Only a suspended thread can be woken; the two messages tell a running thread from an idle
    // one.
    if (t->_state == SQVM::RUNNING) return Fail(v, "cannot wakeup a running thread");
    return Fail(v, "cannot wakeup a idle thread");
  }
  SQObjectPtr keep = Arg(v, 1);
  SQObjectPtr val;
  if (Nargs(v) > 1) val = Arg(v, 2);
  // The woken value, null when none is given, goes into the slot the suspension named, where the
  // suspended code expects its result; a negative target means no such slot.
  if (t->_suspendtarget >= 0) t->_stack[t->_suspendtarget] = val;
  SQObjectPtr out;
  bool ok = t->Resume(out, false);
  if (!t->_suspended) {
    t->_state = SQVM::IDLE;
    // A finished thread is cleared down to just its result, which again marks it as one that
    // cannot be called.
    sq_settop(t, 0);
    if (ok) t->Push(out);
  }
  if (!ok) {
    v->_lasterror = t->_lasterror;
    return SQ_ERROR;
  }
  return Ret(v, out);
}

SQInteger thread_getstatus(HSQUIRRELVM v) {
  SQVM* t = _thread(Arg(v, 1));
  // Suspension is checked first, so a suspended thread reports "suspended" whatever its state
  // field holds.
  const char* s = t->_suspended ? "suspended" : (t->_state == SQVM::RUNNING ? "running" : "idle");
  return Ret(v, SQObjectPtr(v->_ss->Str(s)));
}


struct Reg {
  const char* name;
  SQFUNCTION f;
  // The count and mask are handed to sq_setparamscheck as they are; a null mask leaves the
  // argument types unchecked.
  SQInteger nparams;
  const char* mask;
};

SQObjectPtr MakeNative(HSQUIRRELVM v, const Reg& r) {
  // The closure is built on v's stack, named, then copied out and popped, so the stack is left as
  // it was found.
  sq_newclosure(v, r.f, 0);
  sq_setparamscheck(v, r.nparams, r.mask);
  sq_setnativeclosurename(v, -1, r.name);
  SQObjectPtr o = v->Top();
  v->Pop();
  return o;
}

SQObjectPtr MakeDelegate(HSQUIRRELVM v, std::initializer_list<Reg> regs) {
  // The table starts with room for every entry.
  SQTable* t = SQTable::Create(v->_ss, (SQInteger)regs.size());
  SQObjectPtr to(t);
  for (auto& r : regs) t->NewSlot(SQObjectPtr(v->_ss->Str(r.name)), MakeNative(v, r));
  return to;
}

}  // namespace

// Fills each built-in type's default delegate table in the shared state; v serves only as a
// scratch stack for building the natives, and push shares append's native.
void sq_initdelegates(SQSharedState* ss, HSQUIRRELVM v) {
  ss->_number_default_delegate = MakeDelegate(v, {{"tofloat", number_tofloat, 1, "n|b"},
                                                  {"tostring", obj_tostring, 1, "."},
                                                  {"tointeger", number_tointeger, 1, "n|b"},
                                                  {"tochar", number_tochar, 1, "n|b"},
                                                  {"weakref", obj_weakref, 1, nullptr}});
  ss->_string_default_delegate = MakeDelegate(v, {{"len", obj_len, 1, "s"},
                                                  {"tointeger", string_tointeger, 1, "s"},
                                                  {"tofloat", string_tofloat, 1, "s"},
                                                  {"tostring", obj_tostring, 1, "."},
                                                  {"slice", string_slice, -1, "s n  n"},
                                                  {"find", string_find, -2, "s s n "},
                                                  {"tolower", string_tolower, 1, "s"},
                                                  {"toupper", string_toupper, 1, "s"},
                                                  {"weakref", obj_weakref, 1, nullptr}});
  ss->_table_default_delegate = MakeDelegate(v, {{"len", obj_len, 1, "t"},
                                                 {"rawget", ResultOf<sq_rawget>, 2, "t"},
                                                 {"rawset", table_rawset, 3, "t"},
                                                 {"rawdelete", table_rawdelete, 2, "t"},
                                                 {"rawin", container_rawin, 2, "t"},
                                                 {"weakref", obj_weakref, 1, nullptr},
                                                 {"tostring", obj_tostring, 1, "."},
                                                 {"clear", obj_clear, 1, "."}});
  ss->_array_default_delegate = MakeDelegate(v, {{"len", obj_len, 1, "a"},
                                                 {"append", array_append, 2, "a"},
                                                 {"push", array_append, 2, "a"},
                                                 {"extend", array_extend, 2, "aa"},
                                                 {"pop", array_pop, 1, "a"},
                                                 {"top", array_top, 1, "a"},
                                                 {"insert", array_insert, 3, "an"},
                                                 {"remove", array_remove, 2, "an"},
                                                 {"resize", array_resize, -2, "an"},
                                                 {"reverse", array_reverse, 1, "a"},
                                                 {"sort", array_sort, -1, "ac"},
                                                 {"slice", array_slice, -1, "ann"},
                                                 {"weakref", obj_weakref, 1, nullptr},
                                                 {"tostring", obj_tostring, 1, "."},
                                                 {"clear", obj_clear, 1, "."}});
  ss->_closure_default_delegate = MakeDelegate(v, {{"call", closure_call, -2, "c"},
                                                   {"pcall", closure_pcall, -2, "c"},
                                                   {"acall", closure_acall, 2, "ca"},
                                                   {"getinfos", closure_getinfos, 1, "c"},
                                                   {"pacall", closure_pacall, 2, "ca"},
                                                   {"weakref", obj_weakref, 1, nullptr},
                                                   {"tostring", obj_tostring, 1, "."},
                                                   {"bindenv", ResultOf<sq_bindenv>, 2, "c x|y|t"}});
  ss->_generator_default_delegate = MakeDelegate(v, {{"getstatus", generator_getstatus, 1, "g"},
                                                     {"weakref", obj_weakref, 1, nullptr},
                                                     {"tostring", obj_tostring, 1, "."}});
  ss->_thread_default_delegate = MakeDelegate(v, {{"call", thread_call, -1, "v"},
                                                  {"wakeup", thread_wakeup, -1, "v"},
                                                  {"getstatus", thread_getstatus, 1, "v"},
                                                  {"weakref", obj_weakref, 1, nullptr},
                                                  {"tostring", obj_tostring, 1, "."}});
  ss->_class_default_delegate = MakeDelegate(v, {{"getattributes", ResultOf<sq_getattributes>, 2, "y."},
                                                 {"setattributes", ResultOf<sq_setattributes>, 3, "y.."},
                                                 {"rawin", container_rawin, 2, "y"},
                                                 {"weakref", obj_weakref, 1, nullptr},
                                                 {"tostring", obj_tostring, 1, "."},
                                                 {"instance", ResultOf<sq_createinstance>, 1, "y"}});
  ss->_instance_default_delegate = MakeDelegate(v, {{"getclass", ResultOf<sq_getclass>, 1, "x"},
                                                    {"rawin", container_rawin, 2, "x"},
                                                    {"weakref", obj_weakref, 1, nullptr},
                                                    {"tostring", obj_tostring, 1, "."}});
  ss->_weakref_default_delegate = MakeDelegate(v, {{"ref", ResultOf<sq_getweakrefval>, 1, "r"},
                                                   {"weakref", obj_weakref, 1, nullptr},
                                                   {"tostring", obj_tostring, 1, "."}});
}

// Adds the globals to the root table of v, followed by three values that describe the build.
void sq_registerbaselib(HSQUIRRELVM v) {
  static const Reg regs[] = {{"seterrorhandler", base_seterrorhandler, 2, nullptr},
                             {"setdebughook", base_setdebughook, 2, nullptr},
                             {"enabledebuginfo", base_enabledebuginfo, 2, nullptr},
                             {"getroottable", base_getroottable, 1, nullptr},
                             {"setroottable", base_setroottable, 2, nullptr},
                             {"getconsttable", base_getconsttable, 1, nullptr},
                             {"setconsttable", base_setconsttable, 2, nullptr},
                             {"assert", base_assert, 2, nullptr},
                             {"print", base_print, 2, nullptr},
                             {"compilestring", base_compilestring, -2, ".ss"},
                             {"getstackinfos", base_getstackinfos, 2, ".n"},
                             {"newthread", base_newthread, 2, ".c"},
                             {"suspend", base_suspend, -1, nullptr},
                             {"array", base_array, -2, ".n"},
                             {"type", base_type, 2, nullptr},
                             {"dummy", base_dummy, 0, nullptr},
                             {"collectgarbage", base_collectgarbage, 1, "t"}};
  SQTable* root = _table(v->_roottable);
  for (auto& r : regs) root->NewSlot(SQObjectPtr(v->_ss->Str(r.name)), MakeNative(v, r));
  root->NewSlot(SQObjectPtr(v->_ss->Str("_version_")), SQObjectPtr(v->_ss->Str(SQUIRREL_VERSION)));
  // Strings here are handled as single bytes.
  root->NewSlot(SQObjectPtr(v->_ss->Str("_charsize_")), SQObjectPtr((SQInteger)1));
  // Matches the 32-bit clamping of StrToNum.
  root->NewSlot(SQObjectPtr(v->_ss->Str("_intsize_")), SQObjectPtr((SQInteger)4));
}
