// The effect commands "shake" and "flash" (see effect_commands.h).
#include "view/effect_commands.h"

#include <cmath>

#include "foundation/error.h"
#include "foundation/timer.h"
#include "graphics/blit.h"
#include "shell/game_config.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "stage/stage_module.h"
#include "storyscript/word_numbers.h"
#include "view/image_view.h"
#include "view/transition_images.h"

namespace {

// The fields of "shake" and of "flash".
using C = ScriptCommand;
// The values a compiled shake stores in its parameter and reads back when run.
struct Shake {
  int32_t ax = 0, ay = 0, span = 0;
};
constexpr auto kShakeFields = C::fields<Shake>(C::field<Shake>("ax", &Shake::ax), C::field<Shake>("ay", &Shake::ay),
                                               C::field<Shake>("span", &Shake::span));
struct Flash {
  int32_t count = 0, colour = 0;
};
// The field named color fills colour.
constexpr auto kFlashFields =
    C::fields<Flash>(C::field<Flash>("count", &Flash::count), C::field<Flash>("color", &Flash::colour));

struct ColourWord {
  const char* word;
  int32_t colour;
};

// Each word is compared whole, so a word with extra text around it matches none.
const ColourWord colour_words[] = {
    {"white", 0xFFFFFF}, {"白", 0xFFFFFF}, {"赤", 0xFF0000}, {"青", 0x0000FF},
    {"黄", 0xFFFF00},    {"緑", 0x00FF00}, {"紫", 0xFF00FF}, {"水", 0x00FFFF},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What both commands do before their frames: the stage's actions are
// finished, and with effects on the stage is composed into "to". False when
// "Effect" is 0.
bool prepare_effect() {
  Stage& stage = the_stage();
  stage.FinishActions();
  if (shell_config("Effect") == 0) return false;
  stage.Compose(to_image());
  return true;
}

// One pump without or with a wait, and the tests that end an effect.
bool next_frame(int32_t wait) { return story_wait(wait); }

}  // namespace

bool parse_color_name(const std::string& word, int32_t& colour) {
  for (const ColourWord& c : colour_words) {
    if (word != c.word) continue;
    colour = c.colour;
    return true;
  }
  return false;
}

// Period 7 for x and 8 for y puts the two out of step, so the picture wanders rather than moving
// along one diagonal; t = 0 always gives 0.
int32_t shake_offset(int32_t t, double period, int32_t amplitude) {
  return trunc32(std::sin(double(t) / period) * amplitude);
}

void ShakeCommand::Compile(Context& context, const Arg& words) {
  // Worked in 64 bits and clamped so repeated big or long cannot overflow; words apply in order,
  // so small small big gives 8, 4, 2, 4, and short twice gives 250, 125, 62.
  int64_t ax = 8, ay = 8, span = 250;
  bool once = false;
  for (const std::string& w : words) {
    if (w == "once") {
      once = true;
    } else if (w == "short") {
      span /= 2;
    } else if (w == "long") {
      span = clamp32(span * 2);
    } else if (w == "honly") {
      ay = 0;
    } else if (w == "vonly") {
      ax = 0;
    } else if (w == "big") {
      ax = clamp32(ax * 2);
      ay = clamp32(ay * 2);
    } else if (w == "small") {
      ax /= 2;
      ay /= 2;
    } else {
      fatal_error("不正なオプション");
    }
  }
  // once wins wherever it stands: long once still runs 50.
  if (once) span = 50;
  Param param;
  kShakeFields.Write(param, Shake{int32_t(ax), int32_t(ay), int32_t(span)});
  context.Emit(param);
}

void ShakeCommand::Execute(Instance&, Param& param) {
  const auto [ax, ay, span] = kShakeFields.Read(param);
  // The parameter is read first; prepare_effect composes the stage into to_image, which each frame
  // then draws shifted.
  if (!prepare_effect()) return;
  Image screen = screen_image();
  Timer timer;
  while (next_frame(0)) {
    const int32_t t = static_cast<int32_t>(timer.Get());
    if (t >= span) return;
    // Each frame draws from the same composed image; only the offsets change with the time
    // elapsed.
    draw_image(screen, shake_offset(t, 7, ax), shake_offset(t, 8, ay), to_image());
    present_screen();
  }
}

void FlashCommand::Compile(Context& context, const Arg& words) {
  int32_t count = 1, colour = 0xFFFFFF;
  for (const std::string& w : words) {
    // A word starting with a digit is the count and a later one replaces it; an empty word fails
    // the test and falls to the colour check.
    if (is_digit(w.c_str()[0])) {
      const char* p = w.c_str();
      count = read_digits(p);
    } else if (!parse_color_name(w, colour)) {
      fatal_error("不正なオプション");
    }
  }
  Param param;
  kFlashFields.Write(param, Flash{count, colour});
  context.Emit(param);
}

void FlashCommand::Execute(Instance&, Param& param) {
  const Flash flash = kFlashFields.Read(param);
  const int32_t count = flash.count;
  const uint32_t colour = static_cast<uint32_t>(flash.colour);
  if (!prepare_effect()) return;
  Image screen = screen_image();
  // Twice the count, in 64 bits: any count fits.
  for (int64_t n = 2 * int64_t{count}; next_frame(30);) {
    // With count 1, n starts at 2: the first frame is the colour, the second the stage, and n
    // reaches 0; with count 0 the colour frame is the last.
    if (n % 2 != 0)
      draw_image(screen, 0, 0, to_image());
    else
      fill_image(screen, colour);
    present_screen();
    if (--n <= 0) return;
  }
}
