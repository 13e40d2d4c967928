// sqlexer.cpp - tokenizer.
#include "sqlexer.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

// Built once on first use; ReadId looks spellings up here and TokenName searches it by value.
static const std::unordered_map<std::string, SQInteger>& Keywords() {
  static const std::unordered_map<std::string, SQInteger> k = {
      {"while", TK_WHILE},       {"do", TK_DO},           {"if", TK_IF},
      {"else", TK_ELSE},         {"break", TK_BREAK},     {"continue", TK_CONTINUE},
      {"return", TK_RETURN},     {"null", TK_NULL},       {"function", TK_FUNCTION},
      {"local", TK_LOCAL},       {"for", TK_FOR},         {"foreach", TK_FOREACH},
      {"in", TK_IN},             {"typeof", TK_TYPEOF},   {"delegate", TK_DELEGATE},
      {"delete", TK_DELETE},     {"try", TK_TRY},         {"catch", TK_CATCH},
      {"throw", TK_THROW},       {"clone", TK_CLONE},     {"yield", TK_YIELD},
      {"resume", TK_RESUME},     {"switch", TK_SWITCH},   {"case", TK_CASE},
      {"default", TK_DEFAULT},   {"this", TK_THIS},       {"parent", TK_PARENT},
      {"class", TK_CLASS},       {"extends", TK_EXTENDS}, {"constructor", TK_CONSTRUCTOR},
      {"instanceof", TK_INSTANCEOF}, {"vargc", TK_VARGC}, {"vargv", TK_VARGV},
      {"true", TK_TRUE},         {"false", TK_FALSE},     {"static", TK_STATIC},
      {"enum", TK_ENUM},         {"const", TK_CONST}};
  return k;
}

SQLexer::SQLexer(SQLEXREADFUNC rg, SQUserPointer up) : _readf(rg), _up(up) {
  // Columns on the first line count from 0 (later lines from 1), as the
  // reference's error positions show.
  _currentcolumn = -1;
  // Reads the first character, so _cur always holds the lookahead when Lex runs.
  Next();
}

void SQLexer::Next() {
  SQInteger c = _readf(_up);
  // The byte cast keeps values above 127 positive, so only a 0 byte reads as end of input, which
  // every loop below tests for.
  _cur = (int)(unsigned char)c;
  // Every character read, newline included, moves the column on.
  _currentcolumn++;
}

// Errors unwind as a C++ exception; lexing does not resume after one.
void SQLexer::Error(const std::string& msg) { throw SQCompileError{msg}; }

// Four literal kinds have fixed names and keywords are found by a linear search of the map;
// single-character and operator tokens give null.
const char* SQLexer::TokenName(SQInteger tok) {
  switch (tok) {
    case TK_IDENTIFIER: return "IDENTIFIER";
    case TK_STRING_LITERAL: return "STRING_LITERAL";
    case TK_INTEGER: return "INTEGER";
    case TK_FLOAT: return "FLOAT";
    default: break;
  }
  for (auto& kv : Keywords())
    if (kv.second == tok) return kv.first.c_str();
  return nullptr;
}

void SQLexer::LexBlockComment() {
  for (;;) {
    // A 0 is end of input, so an unclosed comment is an error.
    if (_cur == 0) Error("missing \"*/\" in comment");
    if (_cur == '*') {
      Next();
      if (_cur == '/') {
        Next();
        return;
      }
      continue;
    }
    // Inside a comment a newline counts a line but leaves the column counting on.
    if (_cur == '\n') _currentline++;
    Next();
  }
}

void SQLexer::LexLineComment() {
  while (_cur != '\n' && _cur != 0) Next();
}

SQInteger SQLexer::Lex() {
  // The line at entry, before whitespace and newlines are skipped, is kept as _lasttokenline.
  _lasttokenline = _currentline;
  while (_cur != 0) {
    switch (_cur) {
      case '\t': case '\r': case ' ': Next(); continue;
      case '\n':
        _currentline++;
        // A line break is not returned but recorded: _curtoken becomes '\n' and the token before
        // it moves to _prevtoken.
        _prevtoken = _curtoken;
        _curtoken = '\n';
        Next();
        // Set after Next, so the first character of the new line has column 1.
        _currentcolumn = 1;
        continue;
      case '/':
        Next();
        if (_cur == '*') { Next(); LexBlockComment(); continue; }
        if (_cur == '/') { LexLineComment(); continue; }
        if (_cur == '=') { Next(); return Return(TK_DIVEQ); }
        // "/>" closes an attribute block; "</" below opens one.
        if (_cur == '>') { Next(); return Return(TK_ATTR_CLOSE); }
        return Return('/');
      case '=':
        Next();
        if (_cur == '=') { Next(); return Return(TK_EQ); }
        return Return('=');
      case '<':
        Next();
        if (_cur == '=') { Next(); return Return(TK_LE); }
        // "<-" is the new-slot token.
        if (_cur == '-') { Next(); return Return(TK_NEWSLOT); }
        if (_cur == '<') { Next(); return Return(TK_SHIFTL); }
        if (_cur == '/') { Next(); return Return(TK_ATTR_OPEN); }
        return Return('<');
      case '>':
        Next();
        if (_cur == '=') { Next(); return Return(TK_GE); }
        // Longest match first: ">>>", then ">>", then ">".
        if (_cur == '>') {
          Next();
          if (_cur == '>') { Next(); return Return(TK_USHIFTR); }
          return Return(TK_SHIFTR);
        }
        return Return('>');
      case '!':
        Next();
        if (_cur == '=') { Next(); return Return(TK_NE); }
        return Return('!');
      case '@': {
        Next();
        // '@' must be followed by a double quote and starts a verbatim string.
        if (_cur != '"') Error("string expected");
        return Return(ReadString('"', true));
      }
      // Both quote kinds go through ReadString; single quotes make a character constant.
      case '"': case '\'': return Return(ReadString(_cur, false));
      case '{': case '}': case '(': case ')': case '[': case ']': case ';': case ',': case '?':
      case '^': case '~': {
        SQInteger t = _cur;
        Next();
        return Return(t);
      }
      case '.':
        Next();
        // One dot is a token and three are the varargs marker; exactly two is an error.
        if (_cur != '.') return Return('.');
        Next();
        if (_cur != '.') Error("invalid token '..'");
        Next();
        return Return(TK_VARPARAMS);
      case '&':
        Next();
        if (_cur == '&') { Next(); return Return(TK_AND); }
        return Return('&');
      case '|':
        Next();
        if (_cur == '|') { Next(); return Return(TK_OR); }
        return Return('|');
      case ':':
        Next();
        if (_cur == ':') { Next(); return Return(TK_DOUBLE_COLON); }
        return Return(':');
      case '*':
        Next();
        if (_cur == '=') { Next(); return Return(TK_MULEQ); }
        return Return('*');
      case '%':
        Next();
        if (_cur == '=') { Next(); return Return(TK_MODEQ); }
        return Return('%');
      case '-':
        Next();
        if (_cur == '=') { Next(); return Return(TK_MINUSEQ); }
        if (_cur == '-') { Next(); return Return(TK_MINUSMINUS); }
        return Return('-');
      case '+':
        Next();
        if (_cur == '=') { Next(); return Return(TK_PLUSEQ); }
        if (_cur == '+') { Next(); return Return(TK_PLUSPLUS); }
        return Return('+');
      default:
        // Digits start numbers, letters or underscore start identifiers; any other printable byte
        // becomes a token with its own code, and control bytes are rejected.
        if (_cur >= '0' && _cur <= '9') return Return(ReadNumber());
        if (std::isalpha(_cur) || _cur == '_') return Return(ReadId());
        {
          if (std::iscntrl(_cur)) Error("unexpected character(control)");
          SQInteger t = _cur;
          Next();
          return Return(t);
        }
    }
  }
  // At end of input each further call gives TK_EOB again.
  return Return(TK_EOB);
}

SQInteger SQLexer::ReadId() {
  _svalue.clear();
  do {
    _svalue.push_back((char)_cur);
    Next();
  } while (std::isalnum(_cur) || _cur == '_');
  auto it = Keywords().find(_svalue);
  // A keyword spelling gives its token; anything else is TK_IDENTIFIER with its text in _svalue.
  return it != Keywords().end() ? it->second : TK_IDENTIFIER;
}

static bool IsHex(int c) { return std::isxdigit(c) != 0; }

SQInteger SQLexer::ReadString(int delim, bool verbatim) {
  _svalue.clear();
  // Skips the opening delimiter.
  Next();
  for (;;) {
    while (_cur != delim) {
      switch (_cur) {
        // Error throws, so this case never falls into the next.
        case 0: Error("unfinished string");
        case '\n':
          // Only verbatim strings may span lines.
          if (!verbatim) Error("newline in a constant");
          _svalue.push_back('\n');
          _currentline++;
          Next();  // the column counts on, as after a comment
          break;
        case '\\':
          // In a verbatim string a backslash is an ordinary character.
          if (verbatim) {
            _svalue.push_back('\\');
            Next();
            break;
          }
          Next();
          switch (_cur) {
            case 'x': {
              Next();
              // \x takes one to four hex digits into the zero-terminated buf, and the value is cut
              // to a char. Example: "\x4Fz" gives 0x4F and stops at 'z'; \x1234 keeps only its low
              // byte.
              if (!IsHex(_cur)) Error("hexadecimal number expected");
              char buf[5] = {0};
              int n = 0;
              while (IsHex(_cur) && n < 4) {
                buf[n++] = (char)_cur;
                Next();
              }
              _svalue.push_back((char)std::strtoul(buf, nullptr, 16));
              break;
            }
            case 't': _svalue.push_back('\t'); Next(); break;
            case 'a': _svalue.push_back('\a'); Next(); break;
            case 'b': _svalue.push_back('\b'); Next(); break;
            case 'n': _svalue.push_back('\n'); Next(); break;
            case 'r': _svalue.push_back('\r'); Next(); break;
            case 'v': _svalue.push_back('\v'); Next(); break;
            case 'f': _svalue.push_back('\f'); Next(); break;
            case '0': _svalue.push_back('\0'); Next(); break;
            case '\\': _svalue.push_back('\\'); Next(); break;
            case '"': _svalue.push_back('"'); Next(); break;
            case '\'': _svalue.push_back('\''); Next(); break;
            default: Error("unrecognised escaper char");
          }
          break;
        default:
          _svalue.push_back((char)_cur);
          Next();
      }
    }
    // Consumes the closing delimiter.
    Next();
    // In a verbatim string "" stands for one quote and the scan goes on.
    if (verbatim && _cur == '"') {  // a doubled quote
      _svalue.push_back('"');
      Next();
      continue;
    }
    break;
  }
  // A single-quoted constant must be exactly one byte and becomes an integer; the signed char cast
  // makes bytes above 127 negative, e.g. 0xE9 gives -23.
  if (delim == '\'') {
    if (_svalue.empty()) Error("empty constant");
    if (_svalue.size() > 1) Error("constant too long");
    _nvalue = (SQInteger)(signed char)_svalue[0];
    return TK_INTEGER;
  }
  return TK_STRING_LITERAL;
}

SQInteger SQLexer::ReadNumber() {
  enum { INT, FLOAT, HEX, OCTAL, SCIENTIFIC };
  int type = INT;
  std::string buf;
  int first = _cur;
  Next();
  if (first == '0' && (_cur == 'x' || _cur == 'X')) {
    Next();
    type = HEX;
    while (IsHex(_cur)) {
      buf.push_back((char)_cur);
      Next();
    }
    // At most 8 hex digits, so the value fits 32 bits; "0x" with no digits leaves buf empty and
    // parses as 0.
    if (buf.size() > 8) Error("too many digits for an Hex number");
  } else if (first == '0' && _cur >= '0' && _cur <= '7') {
    // A leading 0 starts octal only before an octal digit: 08 is decimal.
    type = OCTAL;
    while (_cur >= '0' && _cur <= '7') {
      buf.push_back((char)_cur);
      Next();
    }
    // An 8 or 9 right after the octal digits is an error: 017 is 15 but 0178 fails.
    if (std::isdigit(_cur)) Error("invalid octal number");
  } else {
    // Any number of dots reads (the value is what strtod makes of it); an
    // exponent needs a dot before it.
    buf.push_back((char)first);
    while (_cur == '.' || std::isdigit(_cur) || _cur == 'e' || _cur == 'E') {
      if (_cur == '.') type = FLOAT;
      if (_cur == 'e' || _cur == 'E') {
        // An exponent before any dot fails: 1e5 is rejected, 1.0e5 is read.
        if (type != FLOAT) Error("invalid numeric format");
        type = SCIENTIFIC;
        buf.push_back((char)_cur);
        Next();
        if (_cur == '+' || _cur == '-') {
          buf.push_back((char)_cur);
          Next();
        }
        // The digit after e and its sign is stored by the common push below.
        if (!std::isdigit(_cur)) Error("exponent expected");
      }
      buf.push_back((char)_cur);
      Next();
    }
  }
  switch (type) {
    case FLOAT:
    case SCIENTIFIC:
      _fvalue = (SQFloat)std::strtod(buf.c_str(), nullptr);
      return TK_FLOAT;
    case HEX:
      // The value passes through uint32_t, so only its low 32 bits are kept.
      _nvalue = (SQInteger)(uint32_t)std::strtoul(buf.c_str(), nullptr, 16);
      return TK_INTEGER;
    case OCTAL:
      _nvalue = (SQInteger)(uint32_t)std::strtoul(buf.c_str(), nullptr, 8);
      return TK_INTEGER;
    default:
      _nvalue = (SQInteger)(uint32_t)std::strtoul(buf.c_str(), nullptr, 10);
      return TK_INTEGER;
  }
}
