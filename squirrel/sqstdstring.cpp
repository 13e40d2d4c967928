// sqstdstring.cpp - format, strip, lstrip, rstrip, split and the regexp class.
#include "sqstdstring.h"

#include <cctype>
#include <cstring>
#include <string>

#include "sqstdformat.h"
#include "sqstdrex.h"
#include "sqstdstream.h"

namespace {

// format()'s values, read from the VM stack after the format string.
class StackArgs : public sqstd::FormatArgs {
public:
  StackArgs(HSQUIRRELVM v, SQInteger first) : v_(v), first_(first) {}
  size_t count() const override {
    // Counts the stack slots from first_ up to the top, inclusive: with the top at 5 and first_ at
    // 3 there are 3 values, and a negative count (no values) clamps to 0.
    SQInteger n = sq_gettop(v_) - first_ + 1;
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  bool integer(size_t i, SQInteger& out) const override {
    SQInteger idx = first_ + static_cast<SQInteger>(i);
    SQObjectType t = sq_gettype(v_, idx);
    // Accepts an integer or a float, which sq_getinteger converts; any other type makes this
    // return false, and out is left unset.
    return (t == OT_INTEGER || t == OT_FLOAT) && SQ_SUCCEEDED(sq_getinteger(v_, idx, &out));
  }
  bool real(size_t i, SQFloat& out) const override {
    SQInteger idx = first_ + static_cast<SQInteger>(i);
    SQObjectType t = sq_gettype(v_, idx);
    return (t == OT_INTEGER || t == OT_FLOAT) && SQ_SUCCEEDED(sq_getfloat(v_, idx, &out));
  }
  bool string(size_t i, std::string& out) const override {
    SQInteger idx = first_ + static_cast<SQInteger>(i);
    const SQChar* s;
    // Takes only a string, and its length comes from sq_getsize, so embedded NUL bytes are kept in
    // out.
    if (sq_gettype(v_, idx) != OT_STRING || SQ_FAILED(sq_getstring(v_, idx, &s))) return false;
    out.assign(s, sq_getsize(v_, idx));
    return true;
  }

private:
  HSQUIRRELVM v_;
  SQInteger first_;
};

std::string get_string(HSQUIRRELVM v, SQInteger idx) {
  const SQChar* s = nullptr;
  // A failed read or a non-string gives an empty string rather than an error.
  if (SQ_FAILED(sq_getstring(v, idx, &s)) || s == nullptr) return std::string();
  return std::string(s, sq_getsize(v, idx));
}

SQInteger string_format(HSQUIRRELVM v) {
  // The format string stays on the stack while it is read: no copy.
  const SQChar* fmt = nullptr;
  // The return is not checked: the ".s" mask registered for format in string_globals makes
  // argument 2 a string.
  sq_getstring(v, 2, &fmt);
  // Reused: its room outlives the call, so most results need no allocation.
  static thread_local std::string out;
  // Writes the result into out and returns an error message, or nullptr on success; the values
  // start at stack index 3, right after the format string.
  const char* error = sqstd::format(fmt, static_cast<size_t>(sq_getsize(v, 2)), StackArgs(v, 3), out);
  std::string kept;
  // A buffer grown past 4096 bytes is swapped into the local kept, so it is freed on return and
  // out starts empty on the next call.
  bool spill = out.capacity() > 4096;  // a rare long result is not kept
  if (spill) kept.swap(out);
  const std::string& text = spill ? kept : out;
  // The error is checked only after the spill, so a large buffer is released on failure too.
  if (error != nullptr) return sq_throwerror(v, error);
  sq_pushstring(v, text.data(), static_cast<SQInteger>(text.size()));
  return 1;
}

// The cast to unsigned char keeps bytes above 127 from reaching isspace as negative values.
bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

SQInteger strip_with(HSQUIRRELVM v, bool left, bool right) {
  std::string s = get_string(v, 2);
  size_t begin = 0, end = s.size();
  // With "  ab " and both sides stripped, begin stops at 2 and end at 4, giving "ab"; an all-blank
  // string drives begin to end, so an empty string is pushed.
  if (left)
    while (begin < end && blank(s[begin])) ++begin;
  if (right)
    while (end > begin && blank(s[end - 1])) --end;
  sq_pushstring(v, s.data() + begin, static_cast<SQInteger>(end - begin));
  return 1;
}

SQInteger string_strip(HSQUIRRELVM v) { return strip_with(v, true, true); }
SQInteger string_lstrip(HSQUIRRELVM v) { return strip_with(v, true, false); }
SQInteger string_rstrip(HSQUIRRELVM v) { return strip_with(v, false, true); }

// Runs of separators count as one, and no empty pieces are made (as strtok splits).
SQInteger string_split(HSQUIRRELVM v) {
  // Each character of seps is a separator by itself; the string is not matched as a whole.
  std::string s = get_string(v, 2), seps = get_string(v, 3);
  if (seps.empty()) return sq_throwerror(v, "empty separators string");
  sq_newarray(v, 0);
  size_t i = 0;
  // For "a,,b," split on "," the pieces are "a" and "b"; the trailing comma leaves i equal to
  // start, so nothing more is pushed.
  while (i < s.size()) {
    while (i < s.size() && seps.find(s[i]) != std::string::npos) ++i;
    size_t start = i;
    while (i < s.size() && seps.find(s[i]) == std::string::npos) ++i;
    if (i > start) {
      sq_pushstring(v, s.data() + start, static_cast<SQInteger>(i - start));
      // Appends the piece to the array below it and pops the piece from the stack.
      sq_arrayappend(v, -2);
    }
  }
  return 1;
}

// Only this object's address serves as the type tag; it ties instance pointers to the regexp class
// registered below.
const int rex_type_tag = 0;

SQRex* get_rex(HSQUIRRELVM v) {
  SQUserPointer p = nullptr;
  // Fails for an instance of any other class, so get_rex returns nullptr and SETUP_REX throws.
  if (SQ_FAILED(sq_getinstanceup(v, 1, &p, const_cast<int*>(&rex_type_tag)))) return nullptr;
  return static_cast<SQRex*>(p);
}

#define SETUP_REX(v)                                         \
  SQRex* self = get_rex(v);                                  \
  if (self == nullptr) return sq_throwerror(v, "invalid type tag")

// Frees the compiled expression when its instance is released.
SQInteger rex_release(SQUserPointer p, SQInteger) {
  sqstd_rex_free(static_cast<SQRex*>(p));
  return 1;
}

SQInteger rex_constructor(HSQUIRRELVM v) {
  const SQChar* pattern;
  sq_getstring(v, 2, &pattern);
  const SQChar* error = nullptr;
  SQRex* rex = sqstd_rex_compile_in(v, pattern, &error);
  if (rex == nullptr) return sq_throwerror(v, error != nullptr ? error : "invalid expression");
  // No release hook is set yet, so the expression is freed here or it would leak.
  if (SQ_FAILED(sq_setinstanceup(v, 1, rex))) {
    sqstd_rex_free(rex);
    return sq_throwerror(v, "cannot create regexp");
  }
  // The hook is set only once the pointer is attached, so the expression has one owner.
  sq_setreleasehook(v, 1, rex_release);
  return 0;
}

// A copy would free the same compiled expression twice; regexps cannot be cloned.
SQInteger rex_cloned(HSQUIRRELVM v) {
  // The new instance's pointer is cleared before the error, so it no longer holds the compiled
  // expression.
  sq_setinstanceup(v, 1, nullptr);
  return sq_throwerror(v, "cannot clone a regexp");
}

// Leaves one table {begin, end} on the stack; each sq_newslot pops its key and value.
void push_range(HSQUIRRELVM v, SQInteger begin, SQInteger end) {
  sq_newtable(v);
  sq_pushstring(v, "begin", -1);
  sq_pushinteger(v, begin);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "end", -1);
  sq_pushinteger(v, end);
  sq_newslot(v, -3, SQFalse);
}

// Searches the subject (argument 2) from the optional start (argument 3); the subject's
// start is where '^' matches.
bool rex_search_at(HSQUIRRELVM v, SQRex* self, const SQChar*& str, const SQChar*& begin, const SQChar*& end) {
  sq_getstring(v, 2, &str);
  SQInteger len = sq_getsize(v, 2), start = 0;
  if (sq_gettop(v) > 2) sq_getinteger(v, 3, &start);
  // A start outside 0..len reports no match, and the caller then returns null.
  if (start < 0 || start > len) return false;
  // The end comes from sq_getsize, so the search covers the whole subject, embedded NULs included;
  // for "abcab" with start 3 only "ab" is searched.
  return sqstd_rex_searchrange(self, str + start, str + len, &begin, &end) != SQFalse;
}

SQInteger rex_search(HSQUIRRELVM v) {
  SETUP_REX(v);
  const SQChar *str, *begin, *end;
  if (!rex_search_at(v, self, str, begin, end)) return 0;
  // The offsets count from the subject's first character, not from the start argument.
  push_range(v, static_cast<SQInteger>(begin - str), static_cast<SQInteger>(end - str));
  return 1;
}

SQInteger rex_capture(HSQUIRRELVM v) {
  SETUP_REX(v);
  const SQChar *str, *begin, *end;
  if (!rex_search_at(v, self, str, begin, end)) return 0;
  SQInteger n = sqstd_rex_getsubexpcount(self);
  sq_newarray(v, 0);
  for (SQInteger i = 0; i < n; ++i) {
    SQRexMatch m;
    sqstd_rex_getsubexp(self, i, &m);
    // An empty or unset capture reads (0,0), as scripts have always seen it.
    if (m.len > 0)
      push_range(v, static_cast<SQInteger>(m.begin - str), static_cast<SQInteger>(m.begin - str + m.len));
    else
      push_range(v, 0, 0);
    sq_arrayappend(v, -2);
  }
  return 1;
}

SQInteger rex_match(HSQUIRRELVM v) {
  SETUP_REX(v);
  const SQChar* str;
  sq_getstring(v, 2, &str);
  // Passes both bounds, so the whole subject is seen even past an embedded NUL.
  sq_pushbool(v, sqstd_rex_matchrange(self, str, str + sq_getsize(v, 2)));
  return 1;
}

SQInteger rex_subexpcount(HSQUIRRELVM v) {
  SETUP_REX(v);
  sq_pushinteger(v, sqstd_rex_getsubexpcount(self));
  return 1;
}

SQInteger rex_typeof(HSQUIRRELVM v) {
  sq_pushstring(v, "regexp", -1);
  return 1;
}

// A negative count means at least that many arguments; in the masks, x is an instance, s a string
// and n a number.
const SQRegFunction rex_methods[] = {
    {"constructor", rex_constructor, 2, ".s"}, {"search", rex_search, -2, "xsn"},
    {"match", rex_match, 2, "xs"},             {"capture", rex_capture, -2, "xsn"},
    {"subexpcount", rex_subexpcount, 1, "x"},  {"_typeof", rex_typeof, 1, "x"},
    {"_cloned", rex_cloned, 2, "xx"},          {nullptr, nullptr, 0, nullptr},
};

const SQRegFunction string_globals[] = {
    {"format", string_format, -2, ".s"}, {"strip", string_strip, 2, ".s"},
    {"lstrip", string_lstrip, 2, ".s"},  {"rstrip", string_rstrip, 2, ".s"},
    {"split", string_split, 3, ".ss"},   {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The stack holds the target table, then the key, then the class, so sq_newslot at -3 stores the
// class as "regexp" before the globals join the same table.
extern "C" SQRESULT sqstd_register_stringlib(HSQUIRRELVM v) {
  sq_pushstring(v, "regexp", -1);
  sq_newclass(v, SQFalse);
  sq_settypetag(v, -1, const_cast<int*>(&rex_type_tag));
  sqstd::register_functions(v, rex_methods);
  sq_newslot(v, -3, SQFalse);
  sqstd::register_functions(v, string_globals);
  return SQ_OK;
}
