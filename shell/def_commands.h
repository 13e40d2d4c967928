// The declaration commands, which do all their work while a script is
// compiled: "var" places variable names on cells, "def" defines a constant.
#pragma once
#include <cstdint>
#include <string>

#include "storyscript/command.h"

class VarCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance&, Param&) override {}
};

class DefCommand : public ScriptCommand {
public:
  void Compile(Context& context, const Arg& words) override;
  void Execute(Instance&, Param&) override {}
};

// A "def" value: a decimal number from the start of the word, wrapping in
// 32 bits; no digits give 0 (so "0x10" is 0).
int32_t definition_value(const std::string& word);
