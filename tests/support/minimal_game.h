// The Squirrel side of a game folder a test writes: the settings and hooks
// the engine reads, and a text command that shows nothing; a trace the test
// reads and a wait for a file the test makes; a static.sav to compare with.
#pragma once
#include <cstdint>
#include <string>

#include "tests/support/bytes.h"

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

// Trace(line) appends the line to the game folder's trace.txt: a line is
// whole once it is there.
inline constexpr char kTraceFunction[] =
    "function Trace(line) {\n"
    "  local f = file(\"trace.txt\", \"ab\");\n"
    "  foreach (c in line + \"\\n\") f.writen(c, 'c');\n"
    "}\n";

// WaitFor(name) waits, pumping, until the test makes the file.
inline constexpr char kWaitForFunction[] =
    "function WaitFor(name) {\n"
    "  for (;;) { try { file(name, \"rb\"); return; } catch (e) { wait(20); } }\n"
    "}\n";

// A run of static.sav's read marks: the script's name, its first and last.
inline std::string read_run(const std::string& name, int32_t first, int32_t last) {
  return char(name.size()) + name + le32(uint32_t(first)) + le32(uint32_t(last));
}

// static.sav with no cells and the given runs of read marks.
inline std::string static_sav(const std::string& runs) {
  return "TAVI" + std::string(8000, '\0') + "TAVI" + runs + '\0';
}

}  // namespace test
