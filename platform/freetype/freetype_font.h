// The font engine over fontconfig (which face) and FreeType (its glyphs as
// 1-bit bitmaps). Only this folder includes their headers.
#pragma once
#include <string>

#include "platform/font.h"

FontEngine& freetype_font_engine();

// Starts fontconfig and FreeType (reading fontconfig's configuration and
// caches), as the first font would; safe beside other threads' font calls,
// which wait for it. The program runs it on a thread of its own at start-up.
void start_fonts();

// Makes a font file known to this process's font lookup (fonts a game
// brings; the tests' own fonts). False when fontconfig refuses it.
bool add_font_file(const std::string& path);

// The installed family that a Windows Japanese face name (CP932, as the
// game sets it) stands for; nullptr for any other name. ASCII letters match
// in any case.
const char* font_alias(const std::string& face);

// Which font file a description resolves to: a file whose own name table
// names the face (aliased), else one named IPAGothic, else IPAMincho, else
// whatever fontconfig offers for the face. False when there is none.
struct FontMatch {
  std::string file;
  int index = 0;
  std::string family;
};
bool match_font(const LogFont& description, FontMatch& match);
