// The Japanese line-breaking sets, as CP932 codes (lead * 256 + trail).
// Single-byte characters belong to none of them.
#pragma once
#include <cstdint>

// "、。，．": may hang past the line's end.
bool is_hanging_char(int32_t code);
// Opening brackets and quotes: never the last character of a line.
bool is_line_end_forbidden(int32_t code);
// Closing brackets and quotes, iteration marks, "？！：；♪": never first.
bool is_line_start_forbidden(int32_t code);
// "…‥―": a pair of the same is not split.
bool is_inseparable_char(int32_t code);
// Latin letters, digits and signs (single bytes 0x21 to 0x7E): a line is
// not broken between two of them.
bool is_word_char(int32_t code);
