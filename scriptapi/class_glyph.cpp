// The script class "Glyph": text laid out and drawn through GlyphBuilder.
#include "scriptapi/class_glyph.h"

#include <string>
#include <vector>

#include "scriptapi/class_sprite.h"
#include "shell/interaction.h"
#include "sqbind/squat_class.h"
#include "text/glyph_builder.h"
#include "view/image_view.h"

namespace {

using GlyphClass = SquatClass<GlyphBuilder>;
using Param = GlyphClass::Param;
constexpr SQInteger kExact = SQ_MATCHTYPEMASKSTRING;

// Any "Screen" instance stands for the one shared screen image (its handle
// goes into `screen`); a Sprite for its own pixels (its offset and flag play
// no part).
Image* put_target(Param& p, Image& screen) {
  if (!instance_object<ImageView>(p.vm, 2)) return get_sprite(p.vm, 2);
  screen = screen_image();
  return &screen;
}

int put(GlyphBuilder& g, Param& p) {
  g.Reset();
  Image screen;
  Image* target = put_target(p, screen);
  if (!target) return -1;
  const char* text = p.GetString(3, "");
  const SQInteger top = sq_gettop(p.vm);
  // Three script arguments: the third is the edge colour, not x.
  const bool long_form = top >= 5;
  const int32_t x = long_form ? p.GetInt(4, 0) : 0;
  const int32_t y = long_form ? p.GetInt(5, 0) : 0;
  const int32_t edge = long_form ? p.GetInt(6, -1) : p.GetInt(4, -1);
  if (edge < 0) g.Draw(*target, x, y, text);
  else g.DrawEdged(*target, x, y, text, edge);
  return 0;
}

int reset(GlyphBuilder& g, Param&) {
  g.Reset();
  return 0;
}

int line_break(GlyphBuilder& g, Param&) {
  g.Break();
  return 0;
}

int build(GlyphBuilder& g, Param& p) {
  g.Clear();
  g.Add(p.GetString(2, ""));
  std::vector<Sprite> sprites;
  g.GetSprites(sprites);
  return push_sprite_array(p.vm, sprites);
}

int build_edge(GlyphBuilder& g, Param& p) {
  std::vector<Sprite> sprites;
  g.GetEdgeSprites(sprites, p.GetInt(2, 0));
  return push_sprite_array(p.vm, sprites);
}

// Bools count as themselves, integers when not 0, anything else as off.
bool flag_of(Param& p) {
  if (sq_gettype(p.vm, 3) == OT_BOOL) return p.GetBool(3, false);
  return sq_gettype(p.vm, 3) == OT_INTEGER && p.GetInt(3, 0) != 0;
}

// Integers only: a string or a bool reads as 0.
int32_t int_of(Param& p) { return sq_gettype(p.vm, 3) == OT_INTEGER ? p.GetInt(3, 0) : 0; }

int set(GlyphBuilder& g, Param& p) {
  const std::string key = p.GetString(2, "");
  if (key == "Face") g.SetFace(p.GetString(3, ""));
  else if (key == "Size") g.SetSize(int_of(p));
  else if (key == "Color") g.SetColor(int_of(p));
  else if (key == "Bold") g.SetBold(flag_of(p));
  else if (key == "Vert") g.SetVert(flag_of(p));
  else if (key == "LineSpan") g.SetLineSpan(int_of(p));
  else if (key == "LineWidth") g.SetLineWidth(int_of(p));
  else if (key == "BreakChar") g.SetBreakChar(static_cast<char>(int_of(p) & 0xFF));
  else if (key == "PosX") g.SetPosX(int_of(p));
  else if (key == "PosY") g.SetPosY(int_of(p));
  else return -1;
  return 0;
}

int get(GlyphBuilder& g, Param& p) {
  const std::string key = p.GetString(2, "");
  if (key == "PosX") sq_pushinteger(p.vm, g.GetPosX());
  else if (key == "PosY") sq_pushinteger(p.vm, g.GetPosY());
  else return -1;
  return 1;
}

int construct(GlyphBuilder&, Param&) { return 0; }

}  // namespace

void register_glyph(HSQUIRRELVM vm) {
  GlyphClass::Binder b(vm, "Glyph");
  b.Method("Put", put, "xxsiii", -3);
  b.Method("Print", put, "xxsiii", -3);
  b.Method("Reset", reset, "x", kExact);
  b.Method("Break", line_break, "x", kExact);
  b.Method("Build", build, "xs", kExact);
  b.Method("Build2", build_edge, "xi", kExact);
  b.Method("_set", set, "xss|i|b", kExact);
  b.Method("_get", get, "xs", kExact);
  b.Method("constructor", construct, nullptr, kExact);
}
