// The program's start-up table (see modules.cpp).
#pragma once
#include <span>

#include "foundation/module.h"

// Every unit's init/exit pair in start-up order; ModuleScope runs it.
std::span<const Module> program_modules();
