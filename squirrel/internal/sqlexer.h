// sqlexer.h - tokenizer for Squirrel source text (byte strings).
#pragma once

#include <functional>
#include <string>

#include "squirrel.h"

// TK_EOB (0) marks the end of the input. The named tokens count up in order from 258, so inserting
// a token renumbers every token after it.
enum SQToken {
  TK_EOB = 0,
  TK_IDENTIFIER = 258, TK_STRING_LITERAL, TK_INTEGER, TK_FLOAT,
  TK_BASE, TK_DELETE, TK_EQ, TK_NE, TK_LE, TK_GE, TK_SWITCH, TK_ARROW, TK_AND, TK_OR, TK_IF, TK_ELSE,
  TK_WHILE, TK_BREAK, TK_FOR, TK_DO, TK_NULL, TK_FOREACH, TK_IN, TK_NEWSLOT, TK_MODULO, TK_LOCAL,
  TK_CLONE, TK_FUNCTION, TK_RETURN, TK_TYPEOF, TK_UMINUS, TK_PLUSEQ, TK_MINUSEQ, TK_CONTINUE,
  TK_YIELD, TK_TRY, TK_CATCH, TK_THROW, TK_SHIFTL, TK_SHIFTR, TK_RESUME, TK_DOUBLE_COLON, TK_CASE,
  TK_DEFAULT, TK_THIS, TK_PLUSPLUS, TK_MINUSMINUS, TK_PARENT, TK_USHIFTR, TK_CLASS, TK_EXTENDS,
  TK_CONSTRUCTOR, TK_INSTANCEOF, TK_VARPARAMS, TK_VARGC, TK_VARGV, TK_TRUE, TK_FALSE, TK_MULEQ,
  TK_DIVEQ, TK_MODEQ, TK_ATTR_OPEN, TK_ATTR_CLOSE, TK_STATIC, TK_ENUM, TK_CONST, TK_DELEGATE
};

// Carries only the message. The lexer supplies the line and column separately.
struct SQCompileError {
  std::string msg;
};

class SQLexer {
 public:
  // Reads one byte per call; 0 ends the source.
  SQLexer(SQLEXREADFUNC rg, SQUserPointer up);
  SQInteger Lex();
  [[noreturn]] void Error(const std::string& msg);
  static const char* TokenName(SQInteger tok);

  SQInteger _token = 0;
  SQInteger _prevtoken = -1;
  SQInteger _curtoken = -1;
  SQInteger _currentline = 1;
  SQInteger _currentcolumn = 1;
  // The line on which the last returned token was found. This can be earlier than _currentline
  // once the lexer has read ahead.
  SQInteger _lasttokenline = 1;
  std::string _svalue;  // identifier or string literal
  SQInteger _nvalue = 0;
  SQFloat _fvalue = 0;

 private:
  void Next();
  // Every token passes through here. After a call, _curtoken holds the token just returned and
  // _prevtoken holds the one returned before it.
  SQInteger Return(SQInteger t) {
    _prevtoken = _curtoken;
    _curtoken = t;
    return t;
  }
  SQInteger ReadString(int delim, bool verbatim);
  SQInteger ReadNumber();
  SQInteger ReadId();
  void LexBlockComment();
  void LexLineComment();

  SQLEXREADFUNC _readf;
  SQUserPointer _up;
  // The byte most recently read. The read function returning 0 ends the source.
  int _cur = 0;
};
