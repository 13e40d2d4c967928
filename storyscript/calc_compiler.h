// The expression compiler: integer expressions over constants and variable
// cells, left in register 0 and stored into a leading chain of targets.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "storyscript/script_coder.h"

class ScriptHost;

class CalcCompiler : public ScriptCoder {
public:
  enum Kind : int32_t {
    OPEN, CLOSE, NUMBER, VARIABLE, ASSIGN, PLUS, MINUS, TIMES, DIVIDE,
    EQUAL, NOT_EQUAL, GREATER, LESS, GREATER_EQUAL, LESS_EQUAL, NOT, AND, OR, XOR,
  };
  struct Item {
    int32_t kind = 0;
    int32_t value = 0;  // a number's value or a variable's cell id
  };

  // Names resolve through the host: constants first, then variables.
  static void Compile(ScriptHost* resolver, ScriptCode& code, const std::string& text);
  // Leading "0x" hexadecimal, other leading "0" octal, else decimal.
  static int32_t ParseNumber(const std::string& text);

  CalcCompiler(ScriptHost* resolver, ScriptCode& code);
  void Scan(const std::string& text);
  bool Next(Item& item);
  void Statement();
  uint32_t Operand();
  uint32_t Binary(uint32_t a, int32_t bound);
  uint32_t Operator(int32_t kind, uint32_t a, uint32_t b);
  static int32_t Precedence(const Item& item);

  ScriptHost* resolver;
  std::deque<Item> items;

private:
  // Unary operators add no register level; this bounds their recursion.
  int32_t unary_ = 0;
};
