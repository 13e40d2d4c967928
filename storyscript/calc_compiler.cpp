// CalcCompiler: integer expressions to byte code (see calc_compiler.h).
#include "storyscript/calc_compiler.h"

#include <cstring>
#include <utility>
#include <vector>

#include "foundation/codepage.h"
#include "foundation/error.h"
#include "storyscript/script_host.h"

namespace {

// Bounds how deeply unary minus and ! may nest, as in "--!x"; past it the compile stops with an
// error.
constexpr int32_t kUnaryLimit = 127;

bool is_blank(char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; }

// 99 is above every base, so any non-digit ends ParseNumber's digit loop.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

CalcCompiler::CalcCompiler(ScriptHost* resolver_, ScriptCode& code) : ScriptCoder(code), resolver(resolver_) {}

// The whole text becomes items first; a bound-0 Binary then runs until no items are left.
void CalcCompiler::Compile(ScriptHost* resolver, ScriptCode& code, const std::string& text) {
  CalcCompiler compiler(resolver, code);
  compiler.Scan(text);
  compiler.Statement();
}

int32_t CalcCompiler::ParseNumber(const std::string& text) {
  const size_t n = text.size();
  // The base is chosen from the first characters before any sign is read, so "-0x1F" is taken as
  // decimal and fails at the x.
  const int base = n >= 2 && text[0] == '0' && text[1] == 'x' ? 16 : n >= 1 && text[0] == '0' ? 8 : 10;
  size_t i = 0;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (base == 16) i = 2;  // the prefix; no sign can precede it
  uint64_t value = 0;
  size_t digits = 0;
  bool too_big = false;
  // Clamping at 0x80000000 keeps a long digit run from overflowing the 64-bit accumulator and
  // marks the number too big.
  for (; i < n && digit_value(text[i]) < base; ++i, ++digits) {
    value = value * base + digit_value(text[i]);
    if (value > 0x80000000u) too_big = true, value = 0x80000000u;
  }
  if (i != n) fatal_error("数値表記「%s」が不正", text.c_str());
  // A conversion that fails at the end yields 0 without an error.
  if (digits == 0 || too_big || value > (negative ? 0x80000000u : 0x7FFFFFFFu)) return 0;
  // Negating in unsigned arithmetic lets 0x80000000 become INT32_MIN: "-2147483648" passes, while
  // "2147483648" returned 0 above.
  return static_cast<int32_t>(negative ? 0 - static_cast<uint32_t>(value) : static_cast<uint32_t>(value));
}

void CalcCompiler::Scan(const std::string& source) {
  static const char kNameEnd[] = "()[]{}+-*/^&|!=<>";
  const char* p = source.c_str();
  for (;;) {
    while (is_blank(*p)) ++p;
    if (*p == '\0') return;
    Item item;
    const char c = *p;
    // p[1] is at worst the terminator, so looking past a final operator stays inside the string.
    const bool paired = p[1] == '=';
    switch (c) {
      case '!': item.kind = paired ? NOT_EQUAL : NOT; p += paired ? 2 : 1; break;
      case '=': item.kind = paired ? EQUAL : ASSIGN; p += paired ? 2 : 1; break;
      case '<': item.kind = paired ? LESS_EQUAL : LESS; p += paired ? 2 : 1; break;
      case '>': item.kind = paired ? GREATER_EQUAL : GREATER; p += paired ? 2 : 1; break;
      case '&': item.kind = AND; ++p; break;
      case '|': item.kind = OR; ++p; break;
      case '^': item.kind = XOR; ++p; break;
      case '(': item.kind = OPEN; ++p; break;
      case ')': item.kind = CLOSE; ++p; break;
      case '*': item.kind = TIMES; ++p; break;
      case '+': item.kind = PLUS; ++p; break;
      case '-': item.kind = MINUS; ++p; break;
      case '/': item.kind = DIVIDE; ++p; break;
      default:
        if (c >= '0' && c <= '9') {
          // Hex letters and x are taken even for decimal, so "10+3" splits at +, while "10abc"
          // becomes one item that ParseNumber rejects.
          const size_t length = std::strspn(p, "0123456789abcdefxABCDEFX");
          item.kind = NUMBER;
          item.value = ParseNumber(std::string(p, length));
          p += length;
        } else {
          const char* start = p;
          while (*p && !is_blank(*p) && !std::strchr(kNameEnd, *p)) {
            // A trail byte is never a delimiter.
            p += is_lead_byte(static_cast<uint8_t>(*p)) && p[1] ? 2 : 1;
          }
          const std::string name(start, p);
          // An empty name (at a bracket or brace) would never advance the scan.
          if (name.empty()) fatal_error("未定義の識別子「%s」", name.c_str());
          int32_t value = 0;
          uint32_t id = 0;
          // A name that is both a constant and a variable reads as the constant.
          if (resolver->FindConstant(name, value)) {
            item.kind = NUMBER;
            item.value = value;
          } else if (resolver->VarID(name, id)) {
            item.kind = VARIABLE;
            item.value = static_cast<int32_t>(id);
          } else {
            fatal_error("未定義の識別子「%s」", name.c_str());
          }
        }
    }
    items.push_back(item);
  }
}

bool CalcCompiler::Next(Item& item) {
  if (items.empty()) return false;
  item = items.front();
  items.pop_front();
  return true;
}

void CalcCompiler::Statement() {
  std::vector<uint32_t> targets;
  // Peels a leading chain such as "a = b = expr"; more than two items must remain, so "a =" alone
  // fails later as an expression.
  while (items.size() > 2 && items[0].kind == VARIABLE && items[1].kind == ASSIGN) {
    targets.push_back(static_cast<uint32_t>(items[0].value));
    items.pop_front();
    items.pop_front();
  }
  uint32_t v = Operand();
  v = Binary(v, 0);
  CheckDepth();
  // The result is moved to register 0 unless already there; each target then stores it, leftmost
  // first.
  if (v != 0) EmitOp(opcode::MOVE, v, 0);
  for (uint32_t id : targets) EmitAddr(opcode::SAVE, id);
}

uint32_t CalcCompiler::Operand() {
  Item t;
  if (!Next(t)) fatal_error("不正な終端");
  switch (t.kind) {
    case OPEN: {
      // This Push is matched by the Pop of the bound-0 Binary below when it consumes the closing
      // bracket.
      Push();
      uint32_t v = Operand();
      v = Binary(v, 0);
      // The bracketed value moves into the register numbered by the current depth unless it
      // already sits there.
      if (v != static_cast<uint32_t>(depth)) v = static_cast<uint32_t>(EmitOp(opcode::MOVE, v, 0));
      return v;
    }
    case CLOSE:
      fatal_error("不正な閉じ括弧");
    case NUMBER:
      return Number(t.value);
    case VARIABLE:
      return static_cast<uint32_t>(EmitAddr(opcode::LOAD, static_cast<uint32_t>(t.value)));
    case MINUS:
    case NOT: {
      if (++unary_ > kUnaryLimit) fatal_error("ネスト数オーバー");
      // A unary operator takes only the next operand, so "-a+b" is (-a)+b.
      const uint32_t v = Operand();
      --unary_;
      return static_cast<uint32_t>(EmitOp(t.kind == MINUS ? opcode::NEG : opcode::NOT, v, 0));
    }
    default:
      fatal_error("値が必要");
  }
}

uint32_t CalcCompiler::Binary(uint32_t a, int32_t bound) {
  for (;;) {
    if (items.empty()) return a;
    // A bounded call stops at any operator not binding tighter; brackets have precedence 0, so
    // only a bound-0 call consumes a closing bracket.
    if (bound > 0 && Precedence(items.front()) <= bound) return a;
    Item t;
    Next(t);
    if (t.kind == CLOSE) {
      Pop();
      return a;
    }
    Push();
    uint32_t b = Operand();
    // Only a tighter operator pulls into b, so equal levels group from the left: "8-3-2" is
    // (8-3)-2, while in "1+2*3" the * joins 2 and 3 before the ADD.
    if (!items.empty() && Precedence(items.front()) > Precedence(t)) b = Binary(b, Precedence(t));
    Pop();
    a = Operator(t.kind, a, b);
  }
}

uint32_t CalcCompiler::Operator(int32_t kind, uint32_t a, uint32_t b) {
  uint32_t op;
  switch (kind) {
    case PLUS: op = opcode::ADD; break;
    case MINUS: op = opcode::SUB; break;
    case TIMES: op = opcode::MUL; break;
    case DIVIDE: op = opcode::DIV; break;
    case EQUAL: op = opcode::EQ; break;
    case NOT_EQUAL: op = opcode::NE; break;
    case LESS: op = opcode::LT; break;
    // a > b is compiled as b < a, and a >= b as b <= a.
    case GREATER: op = opcode::LT, std::swap(a, b); break;
    case LESS_EQUAL: op = opcode::LE; break;
    case GREATER_EQUAL: op = opcode::LE, std::swap(a, b); break;
    case AND: op = opcode::AND; break;
    case OR: op = opcode::OR; break;
    case XOR: op = opcode::XOR; break;
    case ASSIGN: fatal_error("不正な代入");
    default: fatal_error("演算子が必要");
  }
  return static_cast<uint32_t>(EmitOp(op, a, b));
}

// &, | and ^ share one level below comparisons, so "a==1 & b==2" groups as (a==1)&(b==2).
int32_t CalcCompiler::Precedence(const Item& item) {
  switch (item.kind) {
    case ASSIGN: return 1;
    case AND: case OR: case XOR: return 2;
    case EQUAL: case NOT_EQUAL: case GREATER: case LESS: case GREATER_EQUAL: case LESS_EQUAL: return 3;
    case PLUS: case MINUS: return 4;
    case TIMES: case DIVIDE: return 5;
    default: return 0;
  }
}
