// Arbitrary bytes through the text and path functions: no crash, no read
// outside the input, and the invariants the callers rely on.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/codepage.h"
#include "foundation/path.h"
#include "foundation/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  std::u16string wide = to_wide(text);
  if (wide.size() > text.size()) std::abort();
  std::string back = to_multibyte(wide);
  if (back.size() > 2 * wide.size()) std::abort();
  if (char_codes(text).size() > text.size()) std::abort();

  // Every name the file system gives must come back as the same bytes.
  if (cp932_to_utf8(utf8_to_cp932(text)) != text) std::abort();
  cp932_to_utf8(text);

  if (strip_trailing_backslash(text) == text && path_directory(text) + path_file_name(text) != text)
    std::abort();
  path_extension(text);
  change_extension(text, "bin");
  join_path(text, "x");

  std::string rest = text;
  cut_word(rest, " ,#");
  split_any(text, " \t,");
  split_lines(text);
  trim(text);
  return 0;
}
