// The story-script language: what every story command and the game's host
// build on.
//   command.h          the name hash, the command registry, ScriptCommand with
//                      its Param, Arg, Context (compile side), Instance (run side)
//   script_host.h      ScriptHost: the five services the game supplies
//                      (sources, constants, variable names, variable cells)
//   script.h           Script: the host, keeping the instance stack
//                      (Jump, Call, Step) and its save block
//   script_code.h      instruction words, opcodes, ScriptCode
//   script_state.h     ScriptState: the machine that runs one slice at a time
//   script_coder.h     ScriptCoder: the byte-code writer, JumpList, BindList
//   calc_compiler.h    CalcCompiler: expressions
//   script_compiler.h  compile_script, ScriptCompiler: lines, blocks, story text
//   script_commands.h  the "call" and "load" commands
//   word_numbers.h     saturating numbers from command words and records
//   variable_banks.h   the variable lookup by bank prefix ("$", "@")
#pragma once
#include "storyscript/calc_compiler.h"
#include "storyscript/command.h"
#include "storyscript/script.h"
#include "storyscript/script_code.h"
#include "storyscript/script_coder.h"
#include "storyscript/script_commands.h"
#include "storyscript/script_compiler.h"
#include "storyscript/script_host.h"
#include "storyscript/script_state.h"
#include "storyscript/variable_banks.h"
#include "storyscript/word_numbers.h"
