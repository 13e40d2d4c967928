// sqstdpath.cpp - CP932 to UTF-8 conversion of file names over iconv.
#include "sqstdpath.h"

#include <iconv.h>

#include <cerrno>

namespace sqstd {
namespace {

const char kSubstitute[] = "\xE3\x83\xBB";  // U+30FB

bool is_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// One descriptor per thread, opened on first use and kept.
struct Converter {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  ~Converter() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

}  // namespace

std::string system_text(const std::string& cp932) {
  thread_local Converter converter;
  std::string out;
  if (converter.cd == reinterpret_cast<iconv_t>(-1)) {
    out = cp932;  // no converter: pass bytes through rather than lose the name
  } else {
    iconv(converter.cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(cp932.data());
    size_t in_left = cp932.size();
    char buffer[256];
    while (in_left > 0) {
      char* dest = buffer;
      size_t dest_left = sizeof buffer;
      size_t r = iconv(converter.cd, &in, &in_left, &dest, &dest_left);
      out.append(buffer, dest - buffer);
      if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
      // An unmapped pair is one substitute; a lone or unmapped single byte is one per byte.
      size_t skip = errno == EILSEQ && in_left >= 2 && is_lead_byte(static_cast<unsigned char>(*in)) ? 2 : 1;
      out += kSubstitute;
      in += skip;
      in_left -= skip;
    }
  }
  return out;
}

std::string system_path(const std::string& cp932) {
  std::string out = system_text(cp932);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace sqstd
