// The real shell on a recording test back end, the script's hooks on the
// engine's VM, a settable clock, picture fixtures written with our PNG
// writer, and bit-exact frame comparison. Shared by the stage and view tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/module.h"
#include "graphics/image.h"
#include "platform/testing/test_sound_output.h"
#include "platform/testing/test_window_system.h"
#include "tests/support/fake_clock.h"

namespace stagetest {

using test::FakeClock;

// The script's hooks as natives on the engine's VM, which the stage calls as
// it calls the game's: "ImageHook" returns its argument unless image_hook
// says otherwise; "OnImageAssign" records its argument and then runs
// on_assign. Install puts them on the open VM (again after a new one).
class FakeHooks {
public:
  void Install();
  ~FakeHooks();

  std::function<std::string(const std::string&)> image_hook;
  std::function<void(const std::string&)> on_assign;
  std::vector<std::string> image_hooked;
  std::vector<std::string> assigned;
};

// The back end under the shell's pump and main window. Each pump_messages
// is recorded by its first poll (the one that carries its wait) and ends at
// the cursor read that closes every running pass. A pump with a positive
// wait advances the clock by that wait, one without by pump_ms, each
// presented frame by present_ms; every presented frame is kept (a copy of
// the shell's screen, its CRC and the tick it was shown at).
class RecordingWindows : public TestWindowSystem {
public:
  explicit RecordingWindows(FakeClock& clock) : clock(clock) {}
  void PollEvents(int32_t wait_ms) override;
  bool Present(WindowHandle window, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
               const Rect* target) override;
  bool CursorPosition(WindowHandle window, int32_t& x, int32_t& y) override;

  struct PumpCall {
    int32_t wait;
    bool reset;  // the pump found the input code cleared
  };
  FakeClock& clock;
  std::vector<PumpCall> pumps;
  // Posted to the main window by the next pump that finds them queued, one
  // per pump: the OK input as a click, anything else as a mouse move.
  std::vector<uint32_t> queued_inputs;
  // One message arrives when the clock reaches message_at: a pump that
  // waits past it returns there; message_input as in queued_inputs.
  int64_t message_at = -1;
  uint32_t message_input = 0;
  // This pump (0-based) finds the quit message; -1: none.
  int32_t quit_at = -1;
  uint32_t pump_ms = 0;
  uint32_t present_ms = 16;
  std::vector<Image> frames;
  std::vector<uint32_t> frame_crcs;
  std::vector<uint32_t> frame_ticks;

private:
  void Post(uint32_t input);
  bool in_pump_ = false;
};

// An integer setting of the script's "Config" table, which the fixtures make.
void set_config(const char* key, int32_t value);

// A width x height picture of one colour (0xAARRGGBB).
Frame flat(int32_t width, int32_t height, uint32_t colour);
void set_pixel(Image& image, int32_t x, int32_t y, uint32_t colour);
uint32_t pixel(const Image& image, int32_t x, int32_t y);
uint32_t crc_of(const Image& image);
std::string png_bytes(const Frame& frame);

// Loose resources under "loose" in the working folder, which the program's
// running resource store then reads.
void use_loose_resources();
// loose/folder/name.png, written with the engine's PNG writer.
void write_picture(const std::string& folder, const std::string& name, const Frame& frame);

// Slots listed for the stage's next order, as "imgx" lists them; set_order
// lists and adopts them at once (nothing may wait before it).
void list_next(std::initializer_list<int> slots);
void set_order(std::initializer_list<int> slots);

// Bit for bit; on a mismatch the actual picture and a difference map are
// written as PNGs to a folder that outlives the test, named in the message.
testing::AssertionResult same_pixels(const Image& actual, const Image& expected, const std::string& label);

// A fresh stage per test over the shell's main window on the recording back
// end, the hooks installed, "Effect" 0, the clock at 0.
class StageTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // The stage composed into a fresh 1280 x 720 image.
  Image Compose();
  // The units the fixture starts, by rank; fixtures over this one add theirs.
  virtual std::vector<Module> Units() const;
  // The back ends the window and the sound device are made on.
  virtual WindowSystem& WindowBackEnd() { return windows; }
  virtual SoundOutput& SoundBackEnd() { return sound; }

  FakeClock clock;
  FakeHooks hooks;
  RecordingWindows windows{clock};
  // The window opens the sound device on it.
  TestSoundOutput sound;
};

}  // namespace stagetest
