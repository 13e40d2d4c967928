// Actors: a stylised figure (hair, head, body) on a transparent canvas,
// Mika in pinks and reds, Ren in blues and greens.
#include "demo/assets/pictures.h"

namespace {

// The shapes are placed around x = 180, half of kW, the figure's vertical centre line.
constexpr int kW = 360, kH = 600;

struct Look {
  Color hair, clothes, trim, eyes;
  bool long_hair;
};

enum class Face { Normal, Smile, Angry };

// Shapes are laid down in call order. The long-hair block comes before the head circle, and the
// fringe and side locks come after it. Behind-the-head hair and over-the-head fringe both depend
// on this order.
void body(Canvas& c, const Look& look) {
  if (look.long_hair) c.RoundRect(70, 120, 220, 300, 90, look.hair);
  c.Rect(160, 270, 40, 50, rgb(0xf6d2b8));
  c.Trapezoid(180, 300, 150, kH, 300, look.clothes);
  c.Trapezoid(180, 300, 60, 380, 20, look.trim);
  c.Circle(180, 190, 96, rgb(0xf9dcc4));
  // Fringe over the forehead and a crown of hair.
  c.Ellipse(180, 120, 104, 56, look.hair);
  c.Ellipse(110, 150, 30, 50, look.hair);
  c.Ellipse(250, 150, 30, 50, look.hair);
}

void face(Canvas& c, const Look& look, Face face) {
  const Color ink = rgb(0x3b2a2a);
  // Side -1 and +1 mirror each feature about x = 180, putting the eye centres at 142 and 218.
  for (float side : {-1.0f, 1.0f}) {
    float ex = 180 + side * 38;
    if (face == Face::Smile) {
      // Happy eyes close into arcs.
      c.Line(ex - 14, 200, ex, 190, 5, ink);
      c.Line(ex, 190, ex + 14, 200, 5, ink);
      c.Ellipse(ex + side * 10, 226, 16, 8, rgb(0xff8a9a, 0.45f));
    } else {
      c.Ellipse(ex, 196, 13, 17, rgb(0xffffff));
      c.Ellipse(ex, 199, 9, 13, look.eyes);
      c.Circle(ex + 3, 193, 3.5f, rgb(0xffffff));
    }
    if (face == Face::Angry)
      c.Line(ex - side * 18, 164, ex + side * 16, 176, 6, ink);  // brows slant to the middle
    else
      c.Line(ex - 16, 170, ex + 16, 168, 4, ink);
  }
  switch (face) {
    case Face::Normal: c.Line(168, 240, 192, 240, 4, ink); break;
    case Face::Smile:
      c.Line(160, 234, 180, 246, 5, ink);
      c.Line(180, 246, 200, 234, 5, ink);
      break;
    case Face::Angry:
      c.Line(164, 248, 180, 240, 5, ink);
      c.Line(180, 240, 196, 248, 5, ink);
      break;
  }
}

// Each expression is a fresh canvas. The body is drawn before the face so the eyes, brows and
// mouth land on the head.
void actor(const std::string& path, const Look& look, Face expression) {
  Canvas c(kW, kH);
  body(c, look);
  face(c, look, expression);
  save_png(c, path, true);
}

}  // namespace

// Writes four PNGs under game/image/actor/. A Look's colours are, in order, hair, clothes, trim
// and eyes, and only Mika's has long hair.
void write_actors(const std::string& game) {
  const std::string dir = game + "/image/actor/";
  const Look mika{rgb(0xe0607e), rgb(0xd23c5a), rgb(0xffe0ea), rgb(0x9a2f52), true};
  const Look ren{rgb(0x27407a), rgb(0x2e8a6e), rgb(0xd8f0ff), rgb(0x1e5fa8), false};
  actor(dir + "mika_normal.png", mika, Face::Normal);
  actor(dir + "mika_smile.png", mika, Face::Smile);
  actor(dir + "ren_normal.png", ren, Face::Normal);
  actor(dir + "ren_angry.png", ren, Face::Angry);
}
