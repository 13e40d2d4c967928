// Stand-ins for what the view takes from the shell, the script's hooks on
// the engine's VM, a settable clock, picture fixtures written with our PNG
// writer, and bit-exact frame comparison. Shared by the stage and view tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "stage/stage_services.h"
#include "tests/support/fake_clock.h"

namespace stagetest {

using test::FakeClock;

// The script's hooks as natives on the engine's VM, which the stage calls as
// it calls the game's: "ImageHook" returns its argument unless image_hook
// says otherwise; "OnImageAssign" records its argument and then runs
// on_assign. Install opens the VM when none is open (and after a new one).
class FakeHooks {
public:
  void Install();
  ~FakeHooks();

  std::function<std::string(const std::string&)> image_hook;
  std::function<void(const std::string&)> on_assign;
  std::vector<std::string> image_hooked;
  std::vector<std::string> assigned;
};

// A pump with a positive wait advances the clock by that wait, and each
// presented frame by present_ms; every call is recorded, and every presented
// frame is kept (a copy, its CRC and the tick it was shown at).
class FakeShell : public ShellServices {
public:
  explicit FakeShell(FakeClock& clock);
  bool PumpMessages(int32_t wait, bool reset) override;
  uint32_t InputCode() override { return input_code; }
  void CancelSkip() override;
  bool InSkip() override { return skip; }
  void PresentScreen() override;
  Image& ScreenImage() override { return screen; }
  int32_t GetConfig(const std::string& key) override;

  struct Pump {
    int32_t wait;
    bool reset;
  };
  FakeClock& clock;
  Image screen;
  std::vector<Pump> pumps;
  // Set by the next pump that finds them queued, one per pump.
  std::vector<uint32_t> queued_inputs;
  uint32_t input_code = 0;
  bool skip = false;
  int32_t skip_cancels = 0;
  // PumpMessages answers false from this pump on (0-based), -1: never.
  int32_t quit_at = -1;
  uint32_t present_ms = 16;
  std::map<std::string, int32_t> config;
  std::vector<Image> frames;
  std::vector<uint32_t> frame_crcs;
  std::vector<uint32_t> frame_ticks;
};

// A width x height picture of one colour (0xAARRGGBB).
Frame flat(int32_t width, int32_t height, uint32_t colour);
void set_pixel(Image& image, int32_t x, int32_t y, uint32_t colour);
uint32_t pixel(const Image& image, int32_t x, int32_t y);
uint32_t crc_of(const Image& image);
std::string png_bytes(const Frame& frame);

// Loose resources under "loose" in the working folder, which the program's
// resource store then reads.
void use_loose_resources();
// loose/folder/name.png, written with the engine's PNG writer.
void write_picture(const std::string& folder, const std::string& name, const Frame& frame);

// Bit for bit; on a mismatch the actual picture and a difference map are
// written as PNGs to a folder that outlives the test, named in the message.
testing::AssertionResult same_pixels(const Image& actual, const Image& expected, const std::string& label);

// A fresh stage per test, the fakes installed, the clock at `start`.
class StageTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // The stage composed into a fresh 1280 x 720 image.
  Image Compose();

  FakeClock clock;
  FakeHooks hooks;
  FakeShell shell{clock};
};

}  // namespace stagetest
