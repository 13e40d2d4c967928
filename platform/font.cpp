// The lazily realised font over the chosen font engine.
#include "platform/font.h"

#include <cstring>

#include "foundation/error.h"
#include "platform/installed.h"

namespace {
// No engine chosen: the code a failed realisation reports.
constexpr int32_t kNoEngine = -1;
}  // namespace

void set_font_engine(FontEngine* engine) { installed().font_engine = engine; }
FontEngine* font_engine() { return installed().font_engine; }

void font_error(const char* label, int32_t number, int32_t code) {
  const char* text = font_engine() ? font_engine()->ErrorText(code) : "no font engine";
  windows_error_text_at(label, number, static_cast<uint32_t>(code), text);
}

Font::~Font() { Release(); }

void Font::SetFace(const char* face) {
  // Compared as it would be stored, so a long name set twice is still the
  // same face. Cut by bytes, as the description holds them.
  char cut[sizeof description.face_name] = {};
  if (face) std::strncpy(cut, face, sizeof cut - 1);
  if (std::strcmp(cut, description.face_name) == 0) return;
  std::memcpy(description.face_name, cut, sizeof cut);
  description.char_set = kDefaultCharSet;
  Release();
}

void Font::Release() { face_.reset(); }

FontFace& Font::Face() {
  if (!face_) {
    int32_t error = kNoEngine;
    if (FontEngine* engine = font_engine()) face_ = engine->Create(description, error);
    if (!face_ && error == kNoFontMatches) {
      if (description.face_name[0])
        fatal_error("no font: the game asks for \"%s\", and no scalable font with Japanese glyphs is installed; "
                    "on Debian: apt install fonts-ipafont-gothic",
                    description.face_name);
      fatal_error("no font: no scalable font with Japanese glyphs is installed; on Debian: apt install "
                  "fonts-ipafont-gothic");
    }
    if (!face_) font_error("operator Font::void *", 182, error);
  }
  return *face_;
}
