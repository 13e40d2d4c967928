// Code page 932 (Shift-JIS), the engine's only multibyte text, and its
// conversions to UTF-16 and, at the file-system boundary, to UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The fixed lead-byte table of code page 932: 0x81-0x9F and 0xE0-0xFC.
inline bool is_lead_byte(uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Every byte is converted, zero bytes included. A pair the code page does not
// map, and a byte that starts no character, becomes U+30FB (one unit per pair
// or per lone byte); nothing is reported.
std::u16string to_wide(const std::string& text);
// Every unit is converted; one the code page cannot show becomes '?'.
std::string to_multibyte(const std::u16string& text);
// One code per character: lead * 256 + trail for a double-byte character (a
// lead byte at the very end pairs with zero), the byte's value otherwise.
std::u16string char_codes(const std::string& text);

// File-system names are UTF-8 outside and CP932 inside. A name CP932 cannot
// hold survives the round trip through an escape: each of its UTF-8 bytes b
// (0x80-0xFF) becomes the user-defined pair 0xF0 + ((b - 0x80) >> 6),
// 0x80 + ((b - 0x80) & 63), which no real CP932 name uses. Text CP932 cannot
// map on the way out passes through as raw bytes.
std::string cp932_to_utf8(const std::string& text);
std::string utf8_to_cp932(const std::string& text);

// Editors' habits in what should be CP932 text: the length of a UTF-8
// signature at the start (3 or 0), and whether the text is UTF-8 rather
// than CP932 (every byte in valid UTF-8 and at least one multibyte
// character: CP932's kanji are never that; its half-width kana can be, in
// pairs, so a text of such pairs alone is CP932 unless it starts with the
// signature, one of them touches an ASCII letter, as an accented letter in
// a word does, or all read as letters of one script standing as words).
size_t utf8_signature_length(std::string_view text);
bool looks_like_utf8(std::string_view text);
// Every byte in a valid UTF-8 character (shortest forms, up to U+10FFFF).
bool valid_utf8(std::string_view text);
