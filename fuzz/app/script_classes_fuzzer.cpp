// The script API's classes driven by a sequence of calls: the input, three
// bytes a call (which, and two arguments), becomes one Squirrel script run on
// the program's VM with every unit of the program up, as a game's script
// would call them: sprites made, filled, drawn into one another and onto the
// screen, cut to sizes negative or huge, pictures loaded from a few files
// (one damaged), glyphs laid out, spots built and hit. Raised errors are fine;
// crashes, leaks, hangs and undefined behaviour are not.
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/modules.h"
#include "foundation/file_stream.h"
#include "foundation/file_system.h"
#include "foundation/module.h"
#include "fuzz/work_folder.h"
#include "graphics/image.h"
#include "graphics/png.h"
#include "pack/pack_storage.h"
#include "platform/font.h"
#include "platform/freetype/freetype_font.h"
#include "shell/game_folder.h"
#include "shell/shell_unit.h"
#include "sqbind/squat.h"
#include "squirrel/squirrel.h"

namespace {

// A size or a place: mostly small, now and then negative or past any screen.
std::string coordinate(uint8_t b) {
  if (b >= 250) return std::to_string(int64_t{1} << (b - 220));
  if (b >= 240) return std::to_string(-int(b - 239) * 100);
  return std::to_string(int(b) * 6 - 200);
}
std::string extent(uint8_t b) { return b >= 240 ? coordinate(b) : std::to_string(b % 96); }
std::string sprite(uint8_t b) { return "s" + std::to_string(b % 3); }
std::string colour(uint8_t a, uint8_t b) { return std::to_string((uint32_t(a) << 24) | (uint32_t(b) * 0x010203u)); }

const char* const kPictures[] = {"\"pic\"", "\"pic.png\"", "\"bad\"", "\"layers\"", "\"missing\"", "\"pic_\""};

std::string call(uint8_t op, uint8_t a, uint8_t b) {
  const std::string target = sprite(op / 24);
  switch (op % 24) {
    case 0: return target + ".Create(" + extent(a) + ", " + extent(b) + ");";
    case 1: return target + ".Fill(" + colour(0, a) + ", " + std::to_string(b) + ");";
    case 2: return target + ".FillRect(" + coordinate(a) + ", " + coordinate(b) + ", " + extent(b) + ", " + extent(a) + ", " + colour(a, b) + ");";
    case 3: return target + ".Draw(" + sprite(a) + ", " + coordinate(a) + ", " + coordinate(b) + ", " + std::to_string(b) + ");";
    case 4: return target + ".Blt(" + sprite(a) + ", " + coordinate(b) + ", " + coordinate(a) + ");";
    case 5: return target + ".Layer(" + sprite(a) + ", " + coordinate(b) + ", " + coordinate(a) + ", " + std::to_string(a) + ");";
    case 6: return target + ".Alpha(" + sprite(a) + ");";
    case 7: return target + ".Reduction(" + sprite(a) + ");";
    case 8: return target + ".Copy(" + sprite(a) + ");";
    case 9: return target + ".Load(" + kPictures[a % std::size(kPictures)] + ");";
    case 10: return target + ".Destroy();";
    case 11: return target + ".x = " + coordinate(a) + "; " + target + ".y = " + coordinate(b) + "; " + target + ".alpha = " + (a & 1 ? "true" : "false") + ";";
    case 12: return target + ".Clear();";
    case 13: return "scr.Draw(" + target + ", " + coordinate(a) + ", " + coordinate(b) + ", " + std::to_string(a) + ");";
    case 14: return "scr.FillRect(" + coordinate(a) + ", " + coordinate(b) + ", " + extent(a) + ", " + extent(b) + ", " + colour(b, a) + ", " + std::to_string(b) + ");";
    case 15: return target + ".Screen();";
    case 16: return "g.Size = " + std::to_string(int(a) - 128) + "; g.LineWidth = " + std::to_string(b) + ";";
    case 17: return "g.Put(" + target + ", \"abc\\nあい" + std::string(a % 8, 'x') + "\", " + coordinate(a) + ", " + coordinate(b) + ", " + colour(0, b) + ");";
    case 18: return "built = g.Build(\"" + std::string(a % 12, 'w') + "。\"); g.Build2(" + colour(0, b) + ");";
    case 19: return std::string("im.Load(") + kPictures[a % std::size(kPictures)] + "); " + target + ".Copy(im[" + std::to_string(b % 4) + "]);";
    case 20: return "spot.normal = " + target + "; spot.mask = " + sprite(a) + "; spot.id = " + std::to_string(b) + "; spots.Add(spot);";
    case 21: return "spots.Check(" + coordinate(a) + ", " + coordinate(b) + "); spots.Draw(" + target + ");";
    case 22: return "spots.Remove(" + std::to_string(a) + "); spots.Visible(" + std::to_string(b) + ");";
    default: return "spots.Load(im); spots.GetPosH(" + coordinate(a) + "); spots.GetPosV(" + coordinate(b) + ");";
  }
}

// A picture of w x h in the game's system folder.
void place_png(const char* name, int w, int h, uint32_t colour) {
  Frame frame;
  frame.Create(4, w, h);
  for (int32_t i = 0; i < frame.Size() / 4; ++i) reinterpret_cast<uint32_t*>(frame.Data())[i] = colour + uint32_t(i);
  file_out out(std::string("system/") + name);
  save_frame_png(frame, out, false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_game_folder(fuzz::enter_work_folder("script-classes-fuzz"));
  make_directory("system");
  place_png("pic.png", 40, 30, 0x80102030);
  place_png("pic_.png", 40, 30, 0xFF405060);
  if (FILE* file = std::fopen("system/bad.png", "wb")) {
    std::fwrite("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 1, 16, file);
    std::fclose(file);
  }
  // Glyphs draw through FreeType, as in the program.
  set_font_engine(&freetype_font_engine());
  // For the whole run, as in the program; never torn down, as the statics
  // the units' exits reach may be gone by then.
  static ModuleScope* units = new ModuleScope(program_modules());
  (void)units;
  open_packs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 600) return 0;
  std::string script =
      "local s0 = Sprite(), s1 = Sprite(8, 8), s2 = Sprite(), scr = Screen(), g = Glyph(), im = Images(\"none\"),"
      " spots = Spots(), spot = Spot(), built = null;\n";
  for (size_t i = 0; i + 2 < size; i += 3)
    script += "try { " + call(data[i], data[i + 1], data[i + 2]) + " } catch (e) {}\n";
  HSQUIRRELVM vm = system_vm.vm;
  const SQInteger top = sq_gettop(vm);
  if (SQ_SUCCEEDED(sq_compilebuffer(vm, script.c_str(), static_cast<SQInteger>(script.size()), "fuzz", SQFalse))) {
    sq_pushroottable(vm);
    sq_call(vm, 1, SQFalse, SQFalse);
  }
  sq_settop(vm, top);
  sq_collectgarbage(vm);
  return 0;
}
