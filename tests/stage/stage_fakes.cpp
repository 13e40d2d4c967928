// The stage tests' shell, script hooks and pictures (see stage_fakes.h).
#include "tests/stage/stage_fakes.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "foundation/memory_stream.h"
#include "foundation/timer.h"
#include "graphics/blit.h"
#include "graphics/png.h"
#include "pack/pack_storage.h"
#include "sqbind/squat.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "platform/window_system.h"
#include "shell/game_window.h"
#include "shell/interaction.h"
#include "shell/shell_unit.h"
#include "stage/stage_module.h"
#include "tests/support/units.h"

namespace stagetest {

namespace {

// The FakeHooks whose lists the natives fill. Install points it at its object, and the destructor
// clears it only if it still points there.
FakeHooks* installed_hooks = nullptr;

// Left in the input code after every pump, so the next one shows whether it
// cleared it.
constexpr int32_t kStaleInput = 0x7E57;

// The call's first argument sits at stack index 2, with the environment object at index 1.
std::string string_argument(HSQUIRRELVM vm) {
  const SQChar* text = "";
  sq_getstring(vm, 2, &text);
  return text;
}

// Records the argument, then returns the image_hook result or the argument unchanged. Returning 1
// tells the VM a value was pushed.
SQInteger image_hook_native(HSQUIRRELVM vm) {
  const std::string argument = string_argument(vm);
  installed_hooks->image_hooked.push_back(argument);
  const std::string result = installed_hooks->image_hook ? installed_hooks->image_hook(argument) : argument;
  sq_pushstring(vm, result.c_str(), SQInteger(result.size()));
  return 1;
}

// Records before running on_assign, so a reentrant on_assign already finds its own name in
// assigned. Returning 0 means no value.
SQInteger on_image_assign_native(HSQUIRRELVM vm) {
  const std::string argument = string_argument(vm);
  installed_hooks->assigned.push_back(argument);
  if (installed_hooks->on_assign) installed_hooks->on_assign(argument);
  return 0;
}

}  // namespace

// Both natives go into the root table. Then a new empty "Config" table becomes a slot of the root
// (-3 is the root beneath key and table) and gets Effect 0. Installing again replaces the Config
// table.
void FakeHooks::Install() {
  installed_hooks = this;
  Squat::Section section(system_vm);
  sq_pushroottable(system_vm.vm);
  system_vm.Func(-1, "ImageHook", image_hook_native);
  system_vm.Func(-1, "OnImageAssign", on_image_assign_native);
  sq_pushstring(system_vm.vm, "Config", -1);
  sq_newtable(system_vm.vm);
  sq_newslot(system_vm.vm, -3, SQFalse);
  set_config("Effect", 0);
}

FakeHooks::~FakeHooks() {
  if (installed_hooks == this) installed_hooks = nullptr;
}

// Fetches Config from the root table and sets key to value in it. If Config is missing, the
// assertion fails and returns before writing.
void set_config(const char* key, int32_t value) {
  Squat::Section section(system_vm);
  HSQUIRRELVM vm = system_vm.vm;
  sq_pushroottable(vm);
  sq_pushstring(vm, "Config", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm, -2)));
  sq_pushstring(vm, key, -1);
  sq_pushinteger(vm, value);
  sq_newslot(vm, -3, SQFalse);
}

// Only the first poll of a pump acts, until CursorPosition clears in_pump_. It records the wait
// and whether the input code was cleared since kStaleInput was planted.
void RecordingWindows::PollEvents(int32_t wait) {
  // Later polls of the same pump only drain the queue.
  if (in_pump_) return;
  in_pump_ = true;
  pumps.push_back({wait, get_input_code() == 0});
  // After the push, the size exceeds quit_at from pump number quit_at on, so that pump and every
  // later one posts the quit message and nothing else.
  if (quit_at >= 0 && int32_t(pumps.size()) > quit_at) return post_quit_message(0);
  const int64_t now = clock.Now();
  // A negative wait has no end, so the message always arrives; otherwise it arrives only if it
  // falls within now + wait. Example: now 100, wait 50, message_at 120 puts the clock at 120. The
  // max keeps a message already due from moving the clock back.
  if (message_at >= 0 && (wait < 0 || message_at <= now + wait)) {
    // The message ends the wait early: the clock moves only up to it.
    clock.Set(uint32_t(std::max(message_at, now)));
    message_at = -1;
    // Put at the front, so this very pump posts the message's input before other queued inputs.
    queued_inputs.insert(queued_inputs.begin(), message_input);
  } else if (wait > 0) {
    clock.Advance(uint32_t(wait));
  } else if (wait == 0) {
    clock.Advance(pump_ms);
  }
  if (queued_inputs.empty()) return;
  Post(queued_inputs.front());
  queued_inputs.erase(queued_inputs.begin());
}

void RecordingWindows::Post(uint32_t input) {
  const uint32_t message = input == ID_OK ? WM_LBUTTONDOWN : WM_MOUSEMOVE;
  post_message(Message{main_window().handle, message, 0, 0});
}

// Ends the pump's run of polls. Planting kStaleInput again when the code reads 0 lets the next
// pump's reset flag tell whether that pump cleared it.
bool RecordingWindows::CursorPosition(WindowHandle window, int32_t& x, int32_t& y) {
  in_pump_ = false;
  if (get_input_code() == 0) post_input_code(kStaleInput);
  return TestWindowSystem::CursorPosition(window, x, y);
}

// Keeps a copy of the shell's screen image, not the passed pixels, with its CRC and the tick
// before present_ms is added.
bool RecordingWindows::Present(WindowHandle window, const uint8_t* pixels, int32_t width, int32_t height,
                               int32_t pitch, const Rect* target) {
  TestWindowSystem::Present(window, pixels, width, height, pitch, target);
  Image copy;
  copy.Copy(screen_image());
  frames.push_back(copy);
  frame_crcs.push_back(crc_of(copy));
  frame_ticks.push_back(clock.Now());
  clock.Advance(present_ms);
  return true;
}

// Fills width * height 32-bit words from the start of the data, one per pixel, row after row.
Frame flat(int32_t width, int32_t height, uint32_t colour) {
  Frame frame;
  frame.Create(4, width, height);
  uint32_t* p = reinterpret_cast<uint32_t*>(frame.Data());
  for (int32_t i = 0; i < width * height; ++i) p[i] = colour;
  return frame;
}

// Pixels are addressed as y * Width + x 32-bit words, with no row padding.
void set_pixel(Image& image, int32_t x, int32_t y, uint32_t colour) {
  reinterpret_cast<uint32_t*>(image.Data())[y * image.Width() + x] = colour;
}

uint32_t pixel(const Image& image, int32_t x, int32_t y) {
  return reinterpret_cast<const uint32_t*>(image.Data())[y * image.Width() + x];
}

// An image without data gives 0; otherwise the zlib CRC of its Size bytes.
uint32_t crc_of(const Image& image) {
  if (!image.Data()) return 0;
  return uint32_t(crc32(0, image.Data(), uInt(image.Size())));
}

std::string png_bytes(const Frame& frame) {
  buffer_io out;
  save_frame_png(frame, out, false);
  return std::string(out.bytes().begin(), out.bytes().end());
}

void list_next(std::initializer_list<int> slots) {
  for (int n : slots) the_stage().ListNext(n);
}

void set_order(std::initializer_list<int> slots) {
  list_next(slots);
  the_stage().CommitOrder();
}

void use_loose_resources() {
  std::filesystem::create_directories("loose");
  resource_store().AddDirectory("loose");
}

void write_picture(const std::string& folder, const std::string& name, const Frame& frame) {
  std::filesystem::create_directories("loose/" + folder);
  std::ofstream("loose/" + folder + "/" + name + ".png", std::ios::binary) << png_bytes(frame);
}

// A size mismatch fails at once and writes no pictures.
testing::AssertionResult same_pixels(const Image& actual, const Image& expected, const std::string& label) {
  if (actual.Width() != expected.Width() || actual.Height() != expected.Height())
    return testing::AssertionFailure() << label << ": size " << actual.Width() << "x" << actual.Height()
                                       << ", expected " << expected.Width() << "x" << expected.Height();
  int32_t first = -1, count = 0;
  // The difference map is black, with white wherever the pixels differ.
  Frame diff = flat(actual.Width(), actual.Height(), 0xFF000000);
  for (int32_t y = 0; y < actual.Height(); ++y)
    for (int32_t x = 0; x < actual.Width(); ++x) {
      if (pixel(actual, x, y) == pixel(expected, x, y)) continue;
      if (first < 0) first = y * actual.Width() + x;
      ++count;
      set_pixel(diff, x, y, 0xFFFFFFFF);
    }
  if (count == 0) return testing::AssertionSuccess();
  const auto dir = std::filesystem::temp_directory_path() / "tavi-stage-failures";
  std::filesystem::create_directories(dir);
  Frame shown;
  shown.Copy(actual);
  std::ofstream(dir / (label + "-actual.png"), std::ios::binary) << png_bytes(shown);
  std::ofstream(dir / (label + "-diff.png"), std::ios::binary) << png_bytes(diff);
  // Turns the row-major index back into a point. In a 4 × 3 picture a first difference at (2, 1)
  // is stored as 1 × 4 + 2 = 6, giving 6 % 4 = 2 and 6 / 4 = 1.
  const int32_t fx = first % actual.Width(), fy = first / actual.Width();
  return testing::AssertionFailure() << label << ": " << count << " pixels differ, first at (" << fx << ", "
                                     << fy << "): " << std::hex << pixel(actual, fx, fy) << " instead of "
                                     << pixel(expected, fx, fy) << "; pictures in " << dir.string();
}

std::vector<Module> StageTest::Units() const {
  return {kWindowUnit, kSoundDeviceUnit, kStageUnit, kSystemVmUnit, kResourceStoreUnit, kShellUnit};
}

// The clock and both back ends are set before the units start, and the hooks go onto the VM those
// units start. kStaleInput is posted after the window is made, so the first pump's reset flag
// shows whether it cleared the code.
void StageTest::SetUp() {
  clock.Set(0);
  set_window_system(&WindowBackEnd());
  set_sound_output(&SoundBackEnd());
  test::start_units(Units());
  hooks.Install();
  // The window opens the sound device as it is made.
  main_window().Create();
  post_input_code(kStaleInput);
  use_loose_resources();
}

void StageTest::TearDown() {
  if (main_window().handle) destroy_window(main_window().handle);
  test::end_units();
  set_sound_output(nullptr);
  set_window_system(nullptr);
}

Image StageTest::Compose() {
  Image target;
  target.Create(4, 1280, 720);
  // Whatever composition does not draw must come out cleared.
  fill_image(target, 0xDEADBEEF);
  the_stage().Compose(target);
  return target;
}

}  // namespace stagetest
