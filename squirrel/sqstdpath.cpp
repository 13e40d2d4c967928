// sqstdpath.cpp - CP932 to UTF-8 conversion of file names over iconv.
#include "sqstdpath.h"

#include <iconv.h>

#include <cerrno>

namespace sqstd {
namespace {

const char kSubstitute[] = "\xE3\x83\xBB";  // U+30FB

bool is_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The engine carries a name byte that CP932 cannot hold (an "é" in a home
// folder) as the user-defined pair 0xF0 + ((b - 0x80) >> 6), 0x80 + (b & 0x3F);
// on the way out the pair is that UTF-8 byte again.
bool is_escape(unsigned char lead, unsigned char trail) {
  return (lead == 0xF0 || lead == 0xF1) && trail >= 0x80 && trail <= 0xBF;
}

// One descriptor per thread, opened on first use and kept.
struct Converter {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  ~Converter() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

// Converts one run of CP932 text, substituting what the code page cannot map.
void convert_run(iconv_t cd, const char* in, size_t in_left, std::string& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in);
  char buffer[256];
  while (in_left > 0) {
    char* dest = buffer;
    size_t dest_left = sizeof buffer;
    size_t r = iconv(cd, &src, &in_left, &dest, &dest_left);
    out.append(buffer, dest - buffer);
    if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // An unmapped pair is one substitute; a lone or unmapped single byte is one per byte.
    size_t skip = errno == EILSEQ && in_left >= 2 && is_lead_byte(static_cast<unsigned char>(*src)) ? 2 : 1;
    out += kSubstitute;
    src += skip;
    in_left -= skip;
  }
}

}  // namespace

std::string system_text(const std::string& cp932) {
  thread_local Converter converter;
  if (converter.cd == reinterpret_cast<iconv_t>(-1)) return cp932;  // keep the name rather than lose it
  std::string out;
  size_t run = 0;
  for (size_t i = 0; i < cp932.size();) {
    unsigned char lead = static_cast<unsigned char>(cp932[i]);
    if (!is_lead_byte(lead) || i + 1 >= cp932.size()) {
      ++i;
      continue;
    }
    unsigned char trail = static_cast<unsigned char>(cp932[i + 1]);
    if (is_escape(lead, trail)) {
      convert_run(converter.cd, cp932.data() + run, i - run, out);
      out += static_cast<char>(0x80 + ((lead - 0xF0) << 6) + (trail - 0x80));
      run = i + 2;
    }
    i += 2;
  }
  convert_run(converter.cd, cp932.data() + run, cp932.size() - run, out);
  return out;
}

std::string system_path(const std::string& cp932) {
  std::string out = system_text(cp932);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace sqstd
