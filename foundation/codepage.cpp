// CP932 to UTF-16 and UTF-8 and back through iconv (see codepage.h).
#include "foundation/codepage.h"

#include <iconv.h>

#include <bit>
#include <cerrno>

namespace {

constexpr char16_t kDefaultWide = 0x30FB;
// UCS-2 is built into the C library where UTF-16 needs a module loaded at
// start. Code page 932 maps only into the basic plane, and with either a
// surrogate becomes one '?' per unit, so every result is the same.
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UCS-2LE" : "UCS-2BE";

constexpr const char* kPairs[4][2] = {{kUtf16, "CP932"}, {"CP932", kUtf16}, {"UTF-8", "CP932"}, {"CP932", "UTF-8"}};
enum { kToWide, kToMultibyte, kToUtf8, kFromUtf8 };
// What iconv_open gives on failure.
iconv_t none() { return reinterpret_cast<iconv_t>(-1); }

// Set when this thread's converters are closed: a thread's own, and plain so
// that it is still there after them. The main thread's go before the exit
// handlers run, and the error log says its last counts there.
thread_local bool converters_closed = false;

// One set of descriptors per thread, opened on first use: iconv keeps state
// in its descriptor, so threads must not share one. A thread's own.
class Converters {
public:
  iconv_t get(int which) {
    if (cd_[which] == none()) cd_[which] = iconv_open(kPairs[which][0], kPairs[which][1]);
    iconv(cd_[which], nullptr, nullptr, nullptr, nullptr);
    return cd_[which];
  }
  ~Converters() {
    converters_closed = true;
    for (iconv_t cd : cd_)
      if (cd != none()) iconv_close(cd);
  }

private:
  iconv_t cd_[4] = {none(), none(), none(), none()};
};

thread_local Converters converters;

// One conversion's descriptor: the thread's own, or once that set is closed,
// one opened for this conversion alone (only the last lines at exit).
class Converter {
public:
  explicit Converter(int which)
      : cd_(converters_closed ? iconv_open(kPairs[which][0], kPairs[which][1]) : converters.get(which)),
        owned_(converters_closed) {}
  ~Converter() {
    if (owned_ && cd_ != none()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  operator iconv_t() const { return cd_; }

private:
  iconv_t cd_;
  bool owned_;
};

bool is_trail_byte(uint8_t byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// Converts `length` bytes at `src` whole; false when iconv refuses any of it.
bool convert(iconv_t cd, const char* src, size_t length, std::string& out) {
  if (cd == none()) return false;
  char buf[16];
  char* in = const_cast<char*>(src);
  char* dst = buf;
  size_t in_left = length, out_left = sizeof buf;
  if (iconv(cd, &in, &in_left, &dst, &out_left) == static_cast<size_t>(-1) || in_left != 0) return false;
  out.append(buf, static_cast<size_t>(dst - buf));
  return true;
}

bool is_escape(uint8_t lead, uint8_t trail) {
  return (lead == 0xF0 || lead == 0xF1) && trail >= 0x80 && trail <= 0xBF;
}

// Length of the valid UTF-8 sequence at text[i], 0 when there is none.
size_t utf8_length(const std::string& text, size_t i) {
  uint8_t b = static_cast<uint8_t>(text[i]);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

std::u16string to_wide(const std::string& text) {
  std::u16string out(text.size(), u'\0');  // never more units than bytes
  const Converter cd(kToWide);
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* dst = reinterpret_cast<char*>(out.data());
  size_t out_left = out.size() * sizeof(char16_t);
  while (in_left > 0) {
    if (cd != none() &&
        iconv(cd, &in, &in_left, &dst, &out_left) != static_cast<size_t>(-1))
      break;
    // iconv stops where the code page has no character; substitute and go on.
    uint8_t lead = static_cast<uint8_t>(*in);
    size_t bad = (is_lead_byte(lead) && in_left >= 2 && is_trail_byte(static_cast<uint8_t>(in[1]))) ? 2 : 1;
    *reinterpret_cast<char16_t*>(dst) = kDefaultWide;
    dst += sizeof(char16_t);
    out_left -= sizeof(char16_t);
    in += bad;
    in_left -= bad;
    if (cd != none()) iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(out.size() - out_left / sizeof(char16_t));
  return out;
}

std::string to_multibyte(const std::u16string& text) {
  std::string out(text.size() * 2, '\0');  // never more than two bytes a unit
  const Converter cd(kToMultibyte);
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
  size_t in_left = text.size() * sizeof(char16_t);
  char* dst = out.data();
  size_t out_left = out.size();
  while (in_left > 0) {
    if (cd != none() &&
        iconv(cd, &in, &in_left, &dst, &out_left) != static_cast<size_t>(-1))
      break;
    *dst++ = '?';
    --out_left;
    in += sizeof(char16_t);
    in_left -= sizeof(char16_t);
    if (cd != none()) iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(out.size() - out_left);
  return out;
}

std::u16string char_codes(const std::string& text) {
  std::u16string codes;
  codes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    if (is_lead_byte(b)) {
      uint8_t trail = i + 1 < text.size() ? static_cast<uint8_t>(text[++i]) : 0;
      codes.push_back(static_cast<char16_t>(b << 8 | trail));
    } else {
      codes.push_back(b);
    }
  }
  return codes;
}

std::string cp932_to_utf8(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 3 / 2);
  for (size_t i = 0; i < text.size();) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    size_t n = is_lead_byte(b) && i + 1 < text.size() ? 2 : 1;
    if (n == 2 && is_escape(b, static_cast<uint8_t>(text[i + 1]))) {
      out.push_back(static_cast<char>(0x80 + ((b - 0xF0) << 6) + (static_cast<uint8_t>(text[i + 1]) - 0x80)));
    } else if (!convert(Converter(kToUtf8), text.data() + i, n, out)) {
      out.append(text, i, n);
    }
    i += n;
  }
  return out;
}

std::string utf8_to_cp932(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8_length(text, i);
    if (n == 1) {
      out.push_back(text[i++]);
      continue;
    }
    if (n > 1) {
      // Only a character that comes back as the same bytes is converted: a
      // many-to-one mapping would name another file on the way back.
      std::string cp, back;
      if (convert(Converter(kFromUtf8), text.data() + i, n, cp) &&
          !(cp.size() == 2 && is_escape(static_cast<uint8_t>(cp[0]), static_cast<uint8_t>(cp[1]))) &&
          convert(Converter(kToUtf8), cp.data(), cp.size(), back) && back == text.substr(i, n)) {
        out += cp;
        i += n;
        continue;
      }
    } else {
      n = 1;
    }
    for (size_t k = 0; k < n; ++k) {
      int v = static_cast<uint8_t>(text[i + k]) - 0x80;
      out.push_back(static_cast<char>(0xF0 + (v >> 6)));
      out.push_back(static_cast<char>(0x80 + (v & 63)));
    }
    i += n;
  }
  return out;
}

size_t utf8_signature_length(std::string_view text) { return text.starts_with("\xEF\xBB\xBF") ? 3 : 0; }

namespace {

bool half_width_kana(uint8_t b) { return b >= 0xA1 && b <= 0xDF; }
bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The length of the UTF-8 character at text[i], 0 when it is not one.
// Shortest forms only (no C0, C1, nor E0 80-9F, F0 80-8F), up to U+10FFFF.
size_t utf8_character(std::string_view text, size_t i) {
  const uint8_t b = static_cast<uint8_t>(text[i]);
  if (b < 0x80) return 1;
  size_t n = 0;
  uint8_t low = 0x80, high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) n = 2;
  else if (b >= 0xE0 && b <= 0xEF) n = 3, low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
  else if (b >= 0xF0 && b <= 0xF4) n = 4, low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
  if (n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const uint8_t c = static_cast<uint8_t>(text[i + k]);
    if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return 0;
  }
  return n;
}

}  // namespace

bool valid_utf8(std::string_view text) {
  for (size_t i = 0, n; i < text.size(); i += n)
    if ((n = utf8_character(text, i)) == 0) return false;
  return true;
}

namespace {

// The script a two-byte UTF-8 character's lead byte places it in.
enum class Script { kLatin, kGreek, kCyrillic, kOther };
Script script_of(uint8_t lead) {
  if (lead >= 0xC3 && lead <= 0xC9) return Script::kLatin;
  if (lead >= 0xCE && lead <= 0xCF) return Script::kGreek;
  if (lead >= 0xD0 && lead <= 0xD3) return Script::kCyrillic;
  return Script::kOther;
}

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool looks_like_utf8(std::string_view text) {
  // Only an editor saving UTF-8 writes its signature: it decides, though an
  // ASCII text is the same either way.
  const bool signed_utf8 = utf8_signature_length(text) > 0;
  text.remove_prefix(utf8_signature_length(text));
  bool multibyte = false;
  // CP932 half-width kana (A1-DF) in pairs can be valid UTF-8 too (ﾃｽ reads
  // as ý): a text whose every multibyte character is such a pair is CP932,
  // unless one of them stands next to an ASCII letter, as an accented letter
  // does in a word (café) and kana do not, or all of them read as letters of
  // one script: Greek or Cyrillic words of two letters or more (да, και),
  // or Latin letters standing alone as words (é). Kana read that way mix
  // scripts (ﾄｷﾒｲﾃｽ is ķҲý) or stand as one letter beside digits (ﾃｽ01).
  bool kana_pairs_only = true, in_a_word = false;
  bool one_script = true, lone_latin = true, long_word = false;
  Script script = Script::kOther;
  size_t run = 0;
  for (size_t i = 0, n; i < text.size(); i += n) {
    n = utf8_character(text, i);
    if (n == 0) return false;
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (n == 2 && half_width_kana(b) && half_width_kana(static_cast<uint8_t>(text[i + 1]))) {
      in_a_word |= (i > 0 && ascii_letter(text[i - 1])) || (i + 2 < text.size() && ascii_letter(text[i + 2]));
      const Script here = script_of(b);
      if (!multibyte) script = here;
      one_script &= here == script && here != Script::kOther;
      if (run == 0 && i > 0 && ascii_digit(text[i - 1])) lone_latin = false;
      long_word |= ++run >= 2;
      if (run >= 2 || (i + 2 < text.size() && ascii_digit(text[i + 2]))) lone_latin = false;
      multibyte = true;
      continue;
    }
    run = 0;
    if (n == 1) continue;
    kana_pairs_only = false;
    multibyte = true;
  }
  const bool one_script_words = one_script && (script == Script::kLatin ? lone_latin : long_word);
  return multibyte && (signed_utf8 || !kana_pairs_only || in_a_word || one_script_words);
}
