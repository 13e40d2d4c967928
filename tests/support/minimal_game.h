// The Squirrel side of a game folder a test writes: the settings and hooks
// the engine reads, and a text command that shows nothing.
#pragma once

namespace test {

inline constexpr char kMinimalBoot[] =
    "Config <- {\n"
    "  NoActive = 0, Screen = 0, Small = 0, Movie = 1, Effect = 1, MuteBGM = 1,\n"
    "  VolMAS = 100, VolBGM = 100, VolSE = 100, VolVO = 100, VolENV = 100, VolSYS = 100,\n"
    "};\n"
    "function SaveConfig() {}\n"
    "function ImageHook(word) { return word; }\n"
    "function OnImageAssign(name) {}\n"
    "com[\"\"] = function(lines) {};\n";

}  // namespace test
