// Arbitrary patterns against arbitrary subjects: no crash, no hang, no read outside the subject,
// and results inside it. Input: pattern, NUL, subject.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sqstdrex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string pattern = input.substr(0, split);
  std::string subject = split == std::string::npos ? std::string() : input.substr(split + 1);
  if (pattern.size() > 4096 || subject.size() > 4096) return 0;

  const char* error = nullptr;
  SQRex* exp = sqstd_rex_compile(pattern.c_str(), &error);
  if (exp == nullptr) {
    if (error == nullptr) std::abort();
    return 0;
  }
  // An exact copy on the heap, so any read past the end is caught.
  char* text = new char[subject.size()];
  subject.copy(text, subject.size());
  const char* end = text + subject.size();
  sqstd_rex_matchrange(exp, text, end);
  const char *b = nullptr, *e = nullptr;
  if (sqstd_rex_searchrange(exp, text, end, &b, &e)) {
    if (b < text || e < b || e > end) std::abort();
    for (SQInteger i = 0; i < sqstd_rex_getsubexpcount(exp); ++i) {
      SQRexMatch m;
      if (!sqstd_rex_getsubexp(exp, i, &m)) std::abort();
      if (m.len > 0 && (m.begin < text || m.begin + m.len > end)) std::abort();
    }
  }
  delete[] text;
  sqstd_rex_free(exp);
  return 0;
}
