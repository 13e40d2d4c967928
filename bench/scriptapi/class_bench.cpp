// The script classes from a script's side: laying out text with "Glyph" (on
// the test font, and a page of Japanese on the real one) and drawing a small
// sprite onto the screen with "Screen".
#include <benchmark/benchmark.h>

#include <string>

#include "bench/text/page_text.h"
#include "graphics/image.h"
#include "platform/freetype/freetype_font.h"
#include "scriptapi/class_glyph.h"
#include "scriptapi/class_screen.h"
#include "scriptapi/class_sprite.h"
#include "shell/shell_unit.h"
#include "sqbind/squat.h"
#include "stage/stage_module.h"
#include "tests/support/fake_font.h"
#include "tests/support/units.h"
#include "view/view_module.h"

namespace {

// Compiles code into a closure left on the stack; each iteration calls it.
struct Script {
  Script(const std::string& setup, const std::string& body) {
    engine.metrics = {20, 16};
    engine.fallback = test::FakeFontEngine::block(16, 16, 8, 96, 80);
    HSQUIRRELVM vm = system_vm.vm;
    register_screen(vm);
    register_sprite(vm);
    register_glyph(vm);
    Run(setup);
    const std::string code = "return function() { " + body + " }";
    Run(code);
    sq_getstackobj(vm, -1, &closure);
    sq_addref(vm, &closure);
    sq_settop(vm, 0);
  }
  ~Script() {
    sq_release(system_vm.vm, &closure);
  }
  void Run(const std::string& code) {
    HSQUIRRELVM vm = system_vm.vm;
    sq_compilebuffer(vm, code.c_str(), SQInteger(code.size()), "bench", SQTrue);
    sq_pushroottable(vm);
    sq_call(vm, 1, SQTrue, SQTrue);
    sq_remove(vm, -2);
  }
  void Call() {
    HSQUIRRELVM vm = system_vm.vm;
    sq_pushobject(vm, closure);
    sq_pushroottable(vm);
    sq_call(vm, 1, SQFalse, SQTrue);
    sq_pop(vm, 1);
  }
  test::FakeFontEngine engine;
  test::ScopedFontEngine installed{&engine};
  // "Screen" draws on the shell's screen image; started before the body runs.
  test::Units units{kStageUnit, kSystemVmUnit, kShellUnit, kViewUnit};
  HSQOBJECT closure{};
};

void BM_GlyphBuild100(benchmark::State& state) {
  Script script("::g <- Glyph(); ::text <- \"" + std::string(100, 'a') + "\";", "g.Reset(); g.Build(text);");
  for (auto _ : state) script.Call();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlyphBuild100)->Unit(benchmark::kMillisecond);

// Glyph.Build of a 400-character page at 24 pixels in the default face: on a
// new Glyph each time (argument 0, as a message window that makes one per
// page) or on the same one (1).
void BM_GlyphBuildPage400(benchmark::State& state) {
  Script script("", state.range(0) ? "g.Reset(); g.Build(text);"
                                   : "local g = Glyph(); g.Size = -24; g.LineWidth = 1200; g.Build(text);");
  test::ScopedFontEngine real{&freetype_font_engine()};
  HSQUIRRELVM vm = system_vm.vm;
  const std::string page = bench::page_text();
  sq_pushroottable(vm);
  sq_pushstring(vm, "text", -1);
  sq_pushstring(vm, page.c_str(), SQInteger(page.size()));
  sq_newslot(vm, -3, SQFalse);
  sq_pop(vm, 1);
  script.Run("::g <- Glyph(); g.Size = -24; g.LineWidth = 1200;");
  for (auto _ : state) script.Call();
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_GlyphBuildPage400)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ScreenDraw32(benchmark::State& state) {
  Script script("::s <- Screen(); ::p <- Sprite(32, 32); p.Fill(0x808080); p.alpha = true;",
                "for (local i = 0; i < 1000; ++i) s.Draw(p, i, 100);");
  for (auto _ : state) script.Call();
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ScreenDraw32);

}  // namespace

BENCHMARK_MAIN();
