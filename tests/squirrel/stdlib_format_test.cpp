// format(): conversions over 32-bit integers and single-precision floats, and the errors scripts see.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "sqstdformat.h"

namespace {

using Value = std::variant<SQInteger, SQFloat, std::string, std::nullptr_t>;

// Adapts a vector of variants to sqstd::FormatArgs. integer() also accepts floats, truncated
// toward zero by static_cast. real() also accepts integers. string() accepts strings only, and
// nullptr matches none of them. Indexes are not checked here, so format must stay below count(),
// as the not-enough-parameters errors show.
class Args : public sqstd::FormatArgs {
public:
  Args(std::vector<Value> values) : values_(std::move(values)) {}
  size_t count() const override { return values_.size(); }
  bool integer(size_t i, SQInteger& out) const override {
    if (auto* v = std::get_if<SQInteger>(&values_[i])) return out = *v, true;
    if (auto* f = std::get_if<SQFloat>(&values_[i])) return out = static_cast<SQInteger>(*f), true;
    return false;
  }
  bool real(size_t i, SQFloat& out) const override {
    if (auto* f = std::get_if<SQFloat>(&values_[i])) return out = *f, true;
    if (auto* v = std::get_if<SQInteger>(&values_[i])) return out = static_cast<SQFloat>(*v), true;
    return false;
  }
  bool string(size_t i, std::string& out) const override {
    if (auto* s = std::get_if<std::string>(&values_[i])) return out = *s, true;
    return false;
  }

private:
  std::vector<Value> values_;
};

// Returns the formatted text, or "error: " plus the message when format returns one. Any partial
// output is then dropped.
std::string fmt(const std::string& f, std::vector<Value> values) {
  std::string out;
  const char* error = sqstd::format(f.data(), f.size(), Args(std::move(values)), out);
  return error ? std::string("error: ") + error : out;
}

TEST(Format, IntegerConversionsAre32Bit) {
  // Written as a subtraction because 2147483648 on its own is not an int literal.
  const SQInteger min = -2147483647 - 1;
  struct Case {
    const char* spec;
    SQInteger value;
    const char* expected;
  } cases[] = {
      {"%d", min, "-2147483648"}, {"%05d", -7, "-0007"},   {"%+d", 0, "+0"},         {"% d", 7, " 7"},
      {"%.5d", -7, "-00007"},     {"%8.3d", 7, "     007"}, {"%-+6d|", 7, "+7    |"}, {"%x", -7, "fffffff9"},
      {"%#X", 255, "0XFF"},       {"%#x", 0, "0"},        {"%o", -7, "37777777771"}, {"%#o", 8, "010"},
      {"%u", -7, "4294967289"},   {"%i", 65, "65"},        {"%c", 65, "A"},         {"%-3c|", 97, "a  |"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt(c.spec, {c.value}), c.expected) << c.spec;
  // A width of 99 is accepted. Errors shows that 100 is refused.
  EXPECT_EQ(fmt("%99d", {SQInteger(1)}).size(), 99u);
  // Floats given to integer conversions are truncated toward zero.
  EXPECT_EQ(fmt("%d %x %c", {SQFloat(-1.9f), SQFloat(-1.9f), SQFloat(66.6f)}), "-1 ffffffff B");
  // %c of 0 keeps the byte.
  EXPECT_EQ(fmt("a%cb", {SQInteger(0)}), std::string("a\0b", 3));
}

TEST(Format, IntegerConversionsMatchTheCLibraryForEveryFlagWidthAndPrecision) {
  // Integer text is built without printf: compare with it over every flag
  // combination, widths and precisions around the digit counts, and values
  // at the edges of 32 bits.
  const char* flags = "-+ #0";
  // Zero, small values around the octal and hex digit changes, and both ends of the 32-bit range.
  const SQInteger values[] = {0, 1, -1, 7, -7, 8, 255, 4096, 65535, -65536, 2147483647, -2147483647 - 1};
  const char* tails[] = {"", "1", "6", "12", ".0", ".1", ".3", ".12", "5.0", "8.3", "3.8"};
  // mask picks a subset of the five flags in the fixed order "-+ #0". For example, mask 5 sets
  // bits 0 and 2, giving "- ", so one spec is "%- 8.3d". That makes 32 × 11 × 6 × 12 = 25344
  // comparisons, and ASSERT stops at the first mismatch.
  for (int mask = 0; mask < 32; mask++) {
    std::string f;
    for (int b = 0; b < 5; b++)
      if (mask & (1 << b)) f += flags[b];
    for (const char* tail : tails)
      for (char conv : std::string("diouxX")) {
        std::string spec = "%" + f + tail + conv;
        for (SQInteger v : values) {
          char want[64];
          // Signed conversions pass int and the others pass unsigned, so snprintf sees the same
          // 32-bit pattern. For example, (unsigned)-7 = 4294967289.
          if (conv == 'd' || conv == 'i')
            std::snprintf(want, sizeof want, spec.c_str(), (int)v);
          else
            std::snprintf(want, sizeof want, spec.c_str(), (unsigned)v);
          ASSERT_EQ(fmt(spec, {v}), want) << spec << " of " << v;
        }
      }
  }
}

// Values pass through float. 123456.789f is stored as 123456.7890625, so %f prints 123456.789062.
// 2.5 is an exact tie, and %.0f gives "2".
TEST(Format, FloatConversionsShowSinglePrecision) {
  struct Case {
    const char* spec;
    SQFloat value;
    const char* expected;
  } cases[] = {
      {"%f", 123456.789f, "123456.789062"}, {"%.10f", 3.14159f, "3.1415901184"}, {"%.0f", 2.5f, "2"},
      {"%010.3f", -1.5f, "-00001.500"},     {"%+.2f", 0.0f, "+0.00"},            {"%e", 0.001234f, "1.234000e-03"},
      {"%.2E", 123456.789f, "1.23E+05"},    {"%g", 1e10f, "1e+10"},              {"%#.3g", 100.0f, "100."},
      {"%G", 0.00001f, "1E-05"},            {"%.1f", -0.0001f, "-0.0"},          {"%#.0f", 3.0f, "3."},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt(c.spec, {c.value}), c.expected) << c.spec;
  EXPECT_EQ(fmt("%f %e %g", {SQInteger(3), SQInteger(-2), SQInteger(1000000)}), "3.000000 -2.000000e+00 1e+06");
  // 3.4e38 has 39 integer digits, then the point, then 99 decimals.
  EXPECT_EQ(fmt("%.99f", {SQFloat(3.4e38f)}).size(), 39u + 1 + 99);
}

// "%1s" of an empty string pads to one space, and "%.0s" prints nothing.
TEST(Format, StringsAndLiteralText) {
  struct Case {
    const char* spec;
    const char* value;
    const char* expected;
  } cases[] = {
      {"%10s", "hello", "     hello"}, {"%-10s|", "a", "a         |"}, {"%.2s", "hello", "he"},
      {"%5.1s", "hello", "    h"},     {"%.0s", "x", ""},              {"%1s", "", " "},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt(c.spec, {std::string(c.value)}), c.expected) << c.spec;
  EXPECT_EQ(fmt("100%% %%d is %d", {SQInteger(5)}), "100% %d is 5");
  EXPECT_EQ(fmt("%d", {SQInteger(1), SQInteger(2)}), "1");  // extra values are ignored
  EXPECT_EQ(fmt("", {}), "");
  // The length is passed explicitly, so an embedded NUL in the format is copied as plain text.
  EXPECT_EQ(fmt(std::string("a\0b", 3), {}), std::string("a\0b", 3));
}

// Widths and precisions of 100 or more are refused, and so are '*', length modifiers and a "%%"
// with a width. A long run of flags gives its own "format too long".
TEST(Format, Errors) {
  struct Case {
    const char* spec;
    Value value;
    const char* expected;
  } cases[] = {
      {"%s", SQInteger(12), "string expected for the specified format"},
      {"%s", nullptr, "string expected for the specified format"},
      {"%d", std::string("12"), "integer expected for the specified format"},
      {"%c", std::string("a"), "integer expected for the specified format"},
      {"%f", std::string("1.0"), "float expected for the specified format"},
      {"%*d", SQInteger(5), "invalid format"},
      {"%", SQInteger(1), "invalid format"},
      {"%q", SQInteger(1), "invalid format"},
      {"%ld", SQInteger(5), "invalid format"},
      {"%5%", SQInteger(1), "invalid format"},
      {"%100d", SQInteger(1), "width format too long"},
      {"%.100f", SQFloat(1), "precision format too long"},
      {"%1000s", std::string("x"), "width format too long"},
      {"%-----------------------5d", SQInteger(1), "format too long"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt(c.spec, {c.value}), std::string("error: ") + c.expected) << c.spec;
  EXPECT_EQ(fmt("%d %d", {SQInteger(1)}), "error: not enough paramters for the given format string");
  // With no values, the missing-argument error is reported before the unknown conversion letter.
  EXPECT_EQ(fmt("%q", {}), "error: not enough paramters for the given format string");
}

}  // namespace
