// The title's buttons as spot-map layers: "=name" is a button's normal look
// and "+name" its hover look, both placed where the button sits on the
// 1280 x 720 title (320 x 64 each, at x 480, y 380, 460, 540, 620). A spot's
// mask defaults to its normal layer, so the whole button is clickable.
#include <vector>

#include "demo/assets/block_font.h"
#include "demo/assets/pictures.h"
#include "demo/assets/psd_writer.h"

namespace {

constexpr int kButtonW = 320, kButtonH = 64, kLeft = 480, kTop = 380, kStep = 80;

Canvas button(const std::string& label, bool hover) {
  Canvas c(kButtonW, kButtonH);
  const Color fill = hover ? rgb(0xe0607e, 0.92f) : rgb(0x1a1030, 0.62f);
  const Color edge = hover ? rgb(0xffffff) : rgb(0xd8c8f0, 0.85f);
  c.RoundRect(0, 0, kButtonW, kButtonH, 16, fill);
  c.RoundFrame(0, 0, kButtonW, kButtonH, 16, hover ? 3 : 2, edge);
  const float cell = 5;
  draw_block_text(c, label, (kButtonW - block_text_width(label, cell)) / 2, (kButtonH - 7 * cell) / 2, cell,
                  hover ? rgb(0xffffff) : rgb(0xeae0ff));
  return c;
}

}  // namespace

void write_title_menu(const std::string& game) {
  const char* const names[] = {"start", "load", "config", "quit"};
  const char* const labels[] = {"START", "LOAD", "CONFIG", "QUIT"};
  Canvas composite(1280, 720, rgb(0x000000));
  std::vector<PsdLayer> layers;
  for (int i = 0; i < 4; ++i) {
    const int y = kTop + i * kStep;
    Canvas normal = button(labels[i], false);
    for (int py = 0; py < kButtonH; ++py)
      for (int px = 0; px < kButtonW; ++px) composite.Blend(kLeft + px, y + py, normal.at(px, py), 1);
    layers.push_back({std::string("=") + names[i], normal.ToImage(true), kLeft, y});
    layers.push_back({std::string("+") + names[i], button(labels[i], true).ToImage(true), kLeft, y});
  }
  const Image merged = composite.ToImage(true);
  write_layered_psd(game + "/system/title_menu.psd", merged, layers);
  write_layered_psd(game + "/image/visual/title_menu.psd", merged, layers);
}
