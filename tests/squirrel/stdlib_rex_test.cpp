// Regular-expression engine: syntax, the non-backtracking matching scripts rely on, and hostile patterns.
#include <gtest/gtest.h>

#include <string>

#include "sqstdrex.h"

namespace {

// Owns one compiled expression. exp is null when compiling fails, and error then holds the
// message. Copying is deleted because the destructor frees exp, and a copy would free it twice.
struct Rex {
  explicit Rex(const char* pattern) : exp(sqstd_rex_compile(pattern, &error)) {}
  ~Rex() { sqstd_rex_free(exp); }
  Rex(const Rex&) = delete;
  Rex& operator=(const Rex&) = delete;

  // Matches the whole range. The explicit end makes embedded NULs ordinary characters.
  bool match(const std::string& s) { return sqstd_rex_matchrange(exp, s.data(), s.data() + s.size()); }
  // Returns the half-open offsets "begin-end" of the first match, or "null" if there is none.
  std::string search(const std::string& s) {
    const char *b, *e;
    if (!sqstd_rex_searchrange(exp, s.data(), s.data() + s.size(), &b, &e)) return "null";
    return std::to_string(b - s.data()) + "-" + std::to_string(e - s.data());
  }
  // Captures as the script binding reports them: empty ones read (0,0).
  std::string capture(const std::string& s) {
    // Runs search first so the subexpression results belong to this subject. Index 0 is the whole
    // match.
    if (search(s) == "null") return "null";
    std::string out;
    for (SQInteger i = 0; i < sqstd_rex_getsubexpcount(exp); ++i) {
      SQRexMatch m;
      EXPECT_TRUE(sqstd_rex_getsubexp(exp, i, &m));
      // Any zero-length capture is shown as (0,0), whatever its position.
      long b = m.len > 0 ? m.begin - s.data() : 0;
      out += "(" + std::to_string(b) + "," + std::to_string(m.len > 0 ? b + m.len : 0) + ")";
    }
    return out;
  }

  const char* error = nullptr;
  SQRex* exp;
};

// match is the expected whole-subject result, and search is the expected offsets of the first
// match.
struct Case {
  const char* pattern;
  const char* subject;
  bool match;
  const char* search;
};

// If a pattern fails to compile, ASSERT returns from check and skips the remaining cases.
void check(const Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    Rex r(c.pattern);
    ASSERT_NE(r.exp, nullptr) << c.pattern << ": " << r.error;
    EXPECT_EQ(r.match(c.subject), c.match) << c.pattern << " on '" << c.subject << "'";
    EXPECT_EQ(r.search(c.subject), c.search) << c.pattern << " on '" << c.subject << "'";
  }
}

// "bcd$" on "abcd" does not match as a whole, but search finds 1-4. '.' also accepts a newline.
TEST(Regexp, SyntaxMatchesAndSearches) {
  static const Case cases[] = {
      {"abc", "xabcx", false, "1-4"},      {"^abc$", "abc", true, "0-3"},      {"bcd$", "abcd", false, "1-4"},
      {"a.c", "a\nc", true, "0-3"},        {"cat|dog", "hotdog", false, "3-6"}, {"colou?r", "colour", true, "0-6"},
      {"^x", "abx", false, "null"},        {"\\(x\\)", "f(x)", false, "1-4"},   {"a{2}", "aaa", false, "0-2"},
      {"a{2,}", "aaaa", true, "0-4"},      {"a{1,2}", "aaa", false, "0-2"},    {"a{0,1}b", "b", true, "0-1"},
      {"x(ab){2}y", "xababy", true, "0-6"}, {"(?:ab)+", "abab", true, "0-4"},  {"^(yes|no)$", "yesno", false, "null"},
      {"[-+]?\\d+", "4-2", false, "0-1"},  {"[^abc]+", "abx", false, "2-3"},   {"[a-cx-z]+", "-bz", false, "1-3"},
      {"[\\]]", "a]", false, "1-2"},       {"[-a]+", "-a", true, "0-2"},       {"[\\d_]+", "x1_", false, "1-3"},
      {"\\t", "a\tb", false, "1-2"},       {"\\\\", "a\\", false, "1-2"},      {"\\{\\}", "{}", true, "0-2"},
  };
  check(cases, std::size(cases));
}

TEST(Regexp, PredefinedClasses) {
  struct ClassCase {
    const char* pattern;
    const char* accepted;
    const char* refused;
  } cases[] = {
      {"\\d", "09", "a_ "},    {"\\D", "a_ ", "09"},   {"\\w", "aZ0_", "-. "}, {"\\W", "-. ", "aZ0_"},
      {"\\s", " \t\n", "a_"},  {"\\S", "a_", " \t"},   {"\\a", "aZ", "0_"},    {"\\A", "0_", "aZ"},
      {"\\x", "0aF", "gG"},   {"\\X", "gG", "0aF"},   {"\\c", "\t\n\r", "a "}, {"\\C", "a ", "\t\n"},
      {"\\p", ".;(_", "a0 "}, {"\\P", "a0 ", ".;("},  {"\\l", "az", "AZ0"},    {"\\u", "AZ", "az0"},
  };
  // Each accepted character alone must match the pattern, and each refused character alone must
  // not.
  for (const ClassCase& c : cases) {
    Rex r(c.pattern);
    for (const char* p = c.accepted; *p; ++p) EXPECT_TRUE(r.match(std::string(1, *p))) << c.pattern << " " << int(*p);
    for (const char* p = c.refused; *p; ++p) EXPECT_FALSE(r.match(std::string(1, *p))) << c.pattern << " " << int(*p);
  }
  // Bytes above 0x7F (CP932 text) belong to no class.
  Rex bytes("\\W\\A\\P");
  // Each of the three bytes satisfies one negated class.
  EXPECT_TRUE(bytes.match("\x83\x5C\x81"));
}

// A closure stops at the first place where the rest of the pattern can go on. So "a.*b" on
// "axxbyyb" ends at the first b, giving 0-4. Alternation commits to the first branch that matches:
// "(a|ab)c" takes "a" and then fails on "b".
TEST(Regexp, ClosuresDoNotBacktrack) {
  static const Case cases[] = {
      {"a.*b", "axxbyyb", false, "0-4"},  {"a.*bc", "axxbcyybc", false, "0-5"}, {"x*y", "xxxy", true, "0-4"},
      {"x*xy", "xxxy", false, "1-4"},     {"a+a", "aaa", false, "0-2"},         {"[a-c]*c", "abcabc", false, "0-3"},
      {"(a|ab)c", "abc", false, "null"},  {"a|ab|abc", "abc", false, "0-1"},    {".*x", "axbx", false, "0-2"},
      {"abc|ab|a", "abc", true, "0-3"},   {"(a|b)*c", "ababc", true, "0-5"},     {"<[^>]*>", "<b>x</b>", false, "0-3"},
      {"\\w+(\\.\\w+)*@\\w+\\.[a-z]+", "joe.doe@mail.org", true, "0-16"},
  };
  check(cases, std::size(cases));
}

// In "x.foo" there is no boundary before foo, because '.' is not blank.
TEST(Regexp, WordBoundariesAreBlankBoundaries) {
  static const Case cases[] = {
      {"\\bfoo", "foo", true, "0-3"},   {"\\bfoo", "x.foo", false, "null"}, {"foo\\b", "foo.", false, "null"},
      {"a\\b", "a ", false, "0-1"},     {"\\ba", " a", false, "null"},       {"\\Ba", "ba", false, "1-2"},
      {"a\\B", "ab", false, "0-1"},     {"\\w+\\b", "ab cd", false, "0-1"},  {"\\b\\s", "ab cd", false, "2-3"},
  };
  check(cases, std::size(cases));
}

// On an empty subject, search reports null even where the whole match succeeds. On "bbb", however,
// "a*" finds the empty match 0-0.
TEST(Regexp, EmptySubjectsAndRunsPastTheEnd) {
  static const Case cases[] = {
      {"^$", "", true, "null"}, {"a*", "", true, "null"},  {".*", "", false, "null"}, {"x?", "", true, "null"},
      {"a*", "bbb", false, "0-0"},
      // '.' and negated classes read the terminator: never a match, never an end past the string.
      {"a.", "a", false, "null"}, {"a[^x]", "ba", false, "null"}, {"a\\D", "xa", false, "null"},
  };
  check(cases, std::size(cases));
}

TEST(Regexp, Captures) {
  struct CaptureCase {
    const char* pattern;
    const char* subject;
    const char* captures;
  } cases[] = {
      // The last group follows a closure, so scripts see it empty (as Squirrel 2.2 always reported).
      {"(\\d+) ([a-zA-Z]+)(\\p)", "stuff 123 Test;", "(6,15)(6,9)(10,14)(0,0)"},
      // A group right after a group ending in a closure was entered while testing where the closure stops.
      {"(a+)(b+)", "aaabbb", "(0,6)(0,3)(0,0)"},
      {"(a+)(b+)(c+)", "aabbcc", "(0,6)(0,2)(0,0)(0,0)"},
      {"(a*)(a*)", "aaa", "(0,3)(0,1)(1,3)"},
      {"(a)|(b)", "b", "(0,1)(0,0)(0,1)"},
      {"(a)(b)?", "a", "(0,1)(0,1)(0,0)"},
      // The first repetition of a group is the one captured.
      {"(a|b)*c", "ababc", "(0,5)(0,1)"},
      {"(\\w+)=(\\d+)", "x; width=640;", "(3,12)(3,8)(9,12)"},
      // A group from a failed attempt that read the terminator ends at the end of the text.
      {"(b.)q|b", "ab", "(1,2)(1,2)"},
  };
  // Worked case: in "x; width=640;" the first group is "width" at 3-8 and the digits are at 9-12,
  // so the whole match spans 3-12.
  for (const CaptureCase& c : cases) {
    Rex r(c.pattern);
    ASSERT_NE(r.exp, nullptr) << c.pattern;
    EXPECT_EQ(r.capture(c.subject), c.captures) << c.pattern << " on '" << c.subject << "'";
  }
  // The non-capturing group is not counted, so the count 3 is the whole match plus two groups.
  // Index 3 and index -1 are both rejected.
  Rex r("(a)(?:b)(c)");
  EXPECT_EQ(sqstd_rex_getsubexpcount(r.exp), 3);
  SQRexMatch m;
  EXPECT_FALSE(sqstd_rex_getsubexp(r.exp, 3, &m));
  EXPECT_FALSE(sqstd_rex_getsubexp(r.exp, -1, &m));
}

TEST(Regexp, CompileErrors) {
  struct ErrorCase {
    const char* pattern;
    const char* error;
  } cases[] = {
      {"(ab", "expected paren"},      {"a)", "unexpected character"},   {"[ab", "letter expected"},
      {"[]", "empty class"},          {"a{x}", "number expected"},      {"a{2", ", or } expected"},
      {"a{2,3", "expected paren"},    {"a**", "unexpected character"},  {"(?x)", "expected paren"},
      {"()", "expected paren"},       {"a|", "letter expected"},        {"[\\d-z]", "cannot use character classes in ranges"},
      {"\t", "letter expected"},      {"[a-]", "letter expected"},      {"a{1234567890}", "overflow in numeric constant"},
      {"[a-", "invalid range"},       {"\\", "letter expected"},          {"a*\\", "letter expected"},
  };
  // A failed compile must return null and also set a message.
  for (const ErrorCase& c : cases) {
    const char* error = nullptr;
    SQRex* exp = sqstd_rex_compile(c.pattern, &error);
    EXPECT_EQ(exp, nullptr) << c.pattern;
    sqstd_rex_free(exp);
    ASSERT_NE(error, nullptr) << c.pattern;
    EXPECT_STREQ(error, c.error) << c.pattern;
  }
}

TEST(Regexp, HostilePatternsNeitherHangNorOverflow) {
  // An empty pattern matches the empty string; empty repetitions end instead of looping.
  static const Case cases[] = {
      {"", "", true, "null"}, {"", "ab", false, "0-0"}, {"(a*)*", "aab", false, "0-2"},
      {"(a*){3}b", "b", true, "0-1"}, {"(a*)+x", "ax", true, "0-2"},
  };
  check(cases, std::size(cases));

  // 300 nested groups are refused at compile time with "expression too complex".
  std::string deep(300, '(');
  deep += std::string(300, ')');
  const char* error = nullptr;
  EXPECT_EQ(sqstd_rex_compile(deep.c_str(), &error), nullptr);
  EXPECT_STREQ(error, "expression too complex");

  std::string chain;
  // 3000 chained "a+" still compile. The match result is not checked; the call only has to return.
  for (int i = 0; i < 3000; ++i) chain += "a+";
  Rex r(chain.c_str());
  ASSERT_NE(r.exp, nullptr);
  r.match(std::string(3000, 'a'));  // bounded recursion: any answer, but no stack overflow
  // A flat literal of 50000 characters must match a subject of the same length.
  Rex flat(std::string(50000, 'a').c_str());
  EXPECT_TRUE(flat.match(std::string(50000, 'a')));
}

TEST(Regexp, NulBytesAreOrdinaryInRanges) {
  Rex r("a.b");
  EXPECT_TRUE(r.match(std::string("a\0b", 3)));
  // In "\0\0a\0b" the match starts after the two leading NULs and runs to the end: 2-5.
  EXPECT_EQ(r.search(std::string("\0\0a\0b", 5)), "2-5");
  // The C-string entry points stop at the first NUL.
  EXPECT_FALSE(sqstd_rex_match(r.exp, "a\0b"));
}

}  // namespace
