// "shake" [once|short|long|honly|vonly|big|small ...]: the composed stage
// drawn back and forth, x = sin(t / 7) * ax and y = sin(t / 8) * ay (8 pixels
// and 250 ms unless the words change them; "once" makes it 50 ms); frames as
// fast as they come, the last shifted one staying on screen.
// "flash" [count] [colour]: count times a frame filled with the colour
// (white unless a colour word says otherwise) and a frame of the stage, one
// every 30 ms of message wait; "flash 0" leaves the colour on screen.
// With "Effect" 0 both only finish the stage's actions.
#pragma once
#include <cstdint>
#include <string>

#include "storyscript/command.h"

class ShakeCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};

class FlashCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance& instance, Param& param) override;
};

// The colour words of "flash", matched byte for byte; false leaves colour.
bool parse_color_name(const std::string& word, int32_t& colour);

// The shake's offset at t milliseconds for an amplitude, truncated.
int32_t shake_offset(int32_t t, double period, int32_t amplitude);
