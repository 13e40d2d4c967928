// Numbers read from story words and save records. Digits saturate at the
// 32-bit limits and every product or sum is made in 64 bits and clamped, so
// no word and no record can overflow a signed integer.
#pragma once
#include <cstdint>
#include <string>

int32_t clamp32(int64_t value);
// Clamps a double (NaN gives 0) and drops its fraction.
int32_t trunc32(double value);
// The run of decimal digits at p, p moved past all of them; 0 without digits.
int32_t read_digits(const char*& p);
// An optional sign, then the digits up to the first other character, p moved
// past them; 0 without digits.
int32_t read_signed(const char*& p);
// Leading white space, then read_signed.
int32_t read_integer(const std::string& text);
// A whole number of seconds given as a word, in milliseconds.
int32_t seconds_to_ms(const std::string& word);
