// sqstdrex.cpp - the regular-expression engine behind the regexp class.
//
// Matching is deliberately non-backtracking, as scripts written for Squirrel 2.2 expect:
// a closure (* + ? {n,m}) stops repeating as soon as the node that follows it matches,
// an alternation commits to the first branch that matches, and a capture is recorded only
// the first time its group is entered during one attempt (so a group tried while checking
// where a closure stops is not captured again). '.' and negated classes read the string's
// terminator like any byte; such a run past the end never counts as a match.
#include "sqstdrex.h"

#include <cctype>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "sqmem.h"

namespace {

enum class Op { Char, Any, Class, CClass, Bol, Eol, WordBound, NotWordBound, Greedy, Expr, NoCapExpr, Or };

constexpr int kNone = -1;
constexpr int kUnbounded = -1;
// Deeper nesting than this in a pattern is refused, and matching never recurses deeper, so a
// hostile pattern cannot exhaust the stack.
constexpr int kMaxNesting = 200;
constexpr int kMaxMatchDepth = 1000;

struct ClassItem {
  enum Kind { Single, Range, Predefined } kind;
  unsigned char lo, hi;
};

struct Node {
  Op op{};
  int next = kNone;
  unsigned char ch = 0;           // Char, CClass (class letter)
  bool negated = false;           // Class
  int first = 0, count = 0;       // Class: its items in SQRex::items
  int child = kNone;              // Greedy, Expr, NoCapExpr: operand / first node; Or: left branch
  int right = kNone;              // Or: right branch
  int capture = 0;                // Expr
  int min = 0, max = 0;           // Greedy
};

bool predefined(unsigned char cls, unsigned char c) {
  switch (cls) {
    case 'a': return std::isalpha(c);
    case 'A': return !std::isalpha(c);
    case 'w': return std::isalnum(c) || c == '_';
    case 'W': return !(std::isalnum(c) || c == '_');
    case 's': return std::isspace(c);
    case 'S': return !std::isspace(c);
    case 'd': return std::isdigit(c);
    case 'D': return !std::isdigit(c);
    case 'x': return std::isxdigit(c);
    case 'X': return !std::isxdigit(c);
    case 'c': return std::iscntrl(c);
    case 'C': return !std::iscntrl(c);
    case 'p': return std::ispunct(c);
    case 'P': return !std::ispunct(c);
    case 'l': return std::islower(c);
    case 'u': return std::isupper(c);
  }
  return false;
}

bool is_class_letter(char c) {
  switch (c) {
    case 'a': case 'A': case 'w': case 'W': case 's': case 'S': case 'd': case 'D':
    case 'x': case 'X': case 'c': case 'C': case 'p': case 'P': case 'l': case 'u':
      return true;
  }
  return false;
}

unsigned char escaped(char c) {
  switch (c) {
    case 't': return '\t';
    case 'n': return '\n';
    case 'r': return '\r';
    case 'f': return '\f';
    case 'v': return '\v';
  }
  return static_cast<unsigned char>(c);
}

struct CompileError {
  const char* message;
};

// Pattern characters must be printable ASCII (a tab or a CP932 byte is an
// error, as in the reference engine).
bool is_printable(char c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

template <class T>
using RexVec = std::vector<T, SQStlAlloc<T>>;

// Its tables come from the allocator of the VM that made it, so they count
// under its bound; made without a VM, from its own unbounded one.
struct SQRex {
  explicit SQRex(const SQAllocator* a) : alloc(a ? a : &own), nodes(alloc), items(alloc), matches(alloc) {}
  SQAllocator own{sq_default_alloc, nullptr};
  const SQAllocator* alloc;
  RexVec<Node> nodes;
  RexVec<ClassItem> items;
  int nsubexpr = 0;
  RexVec<SQRexMatch> matches;
  // Per-call matching state.
  const SQChar* text = nullptr;  // base of positions
  int bol = 0, eol = 0;
  int currsubexp = 0;
  int depth = 0;
};

namespace {

class Parser {
public:
  Parser(SQRex& rex, const char* pattern) : rex_(rex), p_(pattern) {}

  void parse() {
    int root = add(Op::Expr);
    rex_.nodes[root].capture = rex_.nsubexpr++;
    // An empty pattern matches the empty string (the reference engine crashes).
    int body = *p_ ? list(0) : kNone;
    rex_.nodes[root].child = body;
    if (*p_ != '\0') throw CompileError{"unexpected character"};
  }

private:
  int add(Op op) {
    Node n;
    n.op = op;
    rex_.nodes.push_back(std::move(n));
    return static_cast<int>(rex_.nodes.size()) - 1;
  }

  // Alternatives: sequence ('|' sequence)*.
  int list(int nesting) {
    if (nesting > kMaxNesting) throw CompileError{"expression too complex"};
    int head = kNone;
    if (*p_ == '^') {
      ++p_;
      head = add(Op::Bol);
    }
    int seq = sequence(nesting);
    if (head != kNone)
      rex_.nodes[head].next = seq;
    else
      head = seq;
    if (*p_ == '|') {
      ++p_;
      int alt = add(Op::Or);
      rex_.nodes[alt].child = head;
      int rhs = list(nesting + 1);
      rex_.nodes[alt].right = rhs;
      head = alt;
    }
    return head;
  }

  // The first element is read whatever it is (so "()" misses its ')' and
  // "a|" its operand); later ones stop before '|', ')', the end, and a
  // second quantifier ("a**").
  int sequence(int nesting) {
    int head = kNone, tail = kNone;
    for (bool first = true; first || (*p_ != '\0' && *p_ != '|' && *p_ != ')' && *p_ != '*' && *p_ != '+');
         first = false) {
      int e = quantified(element(nesting));
      if (tail == kNone)
        head = e;
      else
        rex_.nodes[tail].next = e;
      tail = e;
    }
    return head;
  }

  int element(int nesting) {
    if (!is_printable(*p_) && *p_ != '\\') throw CompileError{"letter expected"};
    char c = *p_++;
    switch (c) {
      case '(': {
        int n;
        if (p_[0] == '?') {
          if (p_[1] != ':') throw CompileError{"expected paren"};
          p_ += 2;
          n = add(Op::NoCapExpr);
        } else {
          n = add(Op::Expr);
          rex_.nodes[n].capture = rex_.nsubexpr++;
        }
        int body = list(nesting + 1);
        rex_.nodes[n].child = body;
        if (*p_ != ')') throw CompileError{"expected paren"};
        ++p_;
        return n;
      }
      case '[':
        return bracket();
      case '$':
        return add(Op::Eol);
      case '.':
        return add(Op::Any);
      case '\\': {
        // A trailing backslash escapes nothing; the reference reads past the
        // end of the pattern there and fails or not by chance.
        char e = *p_++;
        if (e == '\0') throw CompileError{"letter expected"};
        if (e == 'b') return add(Op::WordBound);
        if (e == 'B') return add(Op::NotWordBound);
        if (is_class_letter(e)) {
          int n = add(Op::CClass);
          rex_.nodes[n].ch = static_cast<unsigned char>(e);
          return n;
        }
        int n = add(Op::Char);
        rex_.nodes[n].ch = escaped(e);
        return n;
      }
      default: {
        int n = add(Op::Char);
        rex_.nodes[n].ch = static_cast<unsigned char>(c);
        return n;
      }
    }
  }

  int bracket() {
    int n = add(Op::Class);
    RexVec<ClassItem> items(rex_.alloc);
    bool negated = false;
    if (*p_ == '^') {
      negated = true;
      ++p_;
    }
    if (*p_ == ']') throw CompileError{"empty class"};
    // A '-' after a single character makes a range with the next character,
    // whatever it is (a ']' too); a reversed range matches nothing.
    bool single = false;
    while (*p_ != ']') {
      if (*p_ == '-' && single) {
        ++p_;
        if (items.back().kind == ClassItem::Predefined)
          throw CompileError{"cannot use character classes in ranges"};
        unsigned char hi = range_end();
        items.back() = {ClassItem::Range, items.back().lo, hi};
        single = false;
        continue;
      }
      if (*p_ == '\\') {
        char e = p_[1];
        if (e == '\0') throw CompileError{"letter expected"};
        p_ += 2;
        if (is_class_letter(e))
          items.push_back({ClassItem::Predefined, static_cast<unsigned char>(e), 0});
        else
          items.push_back({ClassItem::Single, escaped(e), 0});
        single = true;
        continue;
      }
      if (!is_printable(*p_)) throw CompileError{"letter expected"};
      items.push_back({ClassItem::Single, static_cast<unsigned char>(*p_++), 0});
      single = true;
    }
    ++p_;
    rex_.nodes[n].negated = negated;
    rex_.nodes[n].first = static_cast<int>(rex_.items.size());
    rex_.nodes[n].count = static_cast<int>(items.size());
    rex_.items.insert(rex_.items.end(), items.begin(), items.end());
    return n;
  }

  unsigned char range_end() {
    if (*p_ == '\0') throw CompileError{"invalid range"};
    if (*p_ == '\\') {
      if (p_[1] == '\0') throw CompileError{"letter expected"};
      p_ += 2;
      return escaped(p_[-1]);
    }
    if (!is_printable(*p_)) throw CompileError{"letter expected"};
    return static_cast<unsigned char>(*p_++);
  }

  // Counts keep 16 bits (x{70000} repeats 4464 times); 65535 is unbounded.
  int number() {
    if (!std::isdigit(static_cast<unsigned char>(*p_))) throw CompileError{"number expected"};
    long value = 0;
    for (int digits = 0; std::isdigit(static_cast<unsigned char>(*p_)); digits++) {
      if (digits == 9) throw CompileError{"overflow in numeric constant"};
      value = value * 10 + (*p_++ - '0');
    }
    return static_cast<int>(static_cast<unsigned short>(value));
  }

  int quantified(int operand) {
    int min, max;
    switch (*p_) {
      case '*': min = 0; max = kUnbounded; ++p_; break;
      case '+': min = 1; max = kUnbounded; ++p_; break;
      case '?': min = 0; max = 1; ++p_; break;
      case '{':
        ++p_;
        min = number();
        max = min;
        if (*p_ == ',') {
          ++p_;
          max = std::isdigit(static_cast<unsigned char>(*p_)) ? number() : kUnbounded;
          if (*p_ != '}') throw CompileError{"expected paren"};
        } else if (*p_ != '}') {
          throw CompileError{", or } expected"};
        }
        ++p_;
        if (max == 0xFFFF) max = kUnbounded;
        break;
      default:
        return operand;
    }
    int g = add(Op::Greedy);
    rex_.nodes[g].child = operand;
    rex_.nodes[g].min = min;
    rex_.nodes[g].max = max;
    return g;
  }

  SQRex& rex_;
  const char* p_;
};

// Positions are offsets from SQRex::text; the byte at eol and beyond reads as NUL.
class Matcher {
public:
  explicit Matcher(SQRex& rex) : r_(rex) {}

  int node(int n, int s, int next) {
    if (s > r_.eol || r_.depth >= kMaxMatchDepth) return kNone;
    ++r_.depth;
    int result = dispatch(n, s, next);
    --r_.depth;
    return result;
  }

private:
  unsigned char at(int i) const {
    return i >= 0 && i < r_.eol ? static_cast<unsigned char>(r_.text[i]) : 0;
  }

  bool satisfied(const Node& g, int count) const {
    return count >= g.min && (g.max == kUnbounded || count <= g.max);
  }

  bool in_class(const Node& nd, unsigned char c) const {
    for (int i = nd.first; i < nd.first + nd.count; ++i) {
      const ClassItem& it = r_.items[i];
      switch (it.kind) {
        case ClassItem::Single: if (c == it.lo) return true; break;
        case ClassItem::Range: if (c >= it.lo && c <= it.hi) return true; break;
        case ClassItem::Predefined: if (predefined(it.lo, c)) return true; break;
      }
    }
    return false;
  }

  // A boundary is where a run of non-blanks starts or ends.
  bool boundary(int s) const {
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    if (s == r_.bol && !blank(at(s))) return true;
    if (s == r_.eol && s > r_.bol && !blank(at(s - 1))) return true;
    if (!blank(at(s)) && blank(at(s + 1))) return true;
    if (blank(at(s)) && !blank(at(s + 1))) return true;
    return false;
  }

  int greedy(int n, int s, int next) {
    const Node& g = r_.nodes[n];
    int stop = g.next != kNone ? g.next : next;
    int count = 0, good = s, cur = s;
    while (g.max == kUnbounded || count < g.max) {
      int after = node(g.child, cur, stop);
      if (after == kNone) break;
      ++count;
      if (after == cur) {
        // An empty repetition can be repeated as often as the closure wants.
        if (count < g.min) count = g.min;
        break;
      }
      cur = good = after;
      if (stop != kNone) {
        const Node& sn = r_.nodes[stop];
        // A closure that accepts zero repetitions would always stop this one at once.
        if (sn.op != Op::Greedy || sn.min != 0) {
          int stop_next = sn.next != kNone ? sn.next : (g.next != kNone ? next : kNone);
          if (node(stop, cur, stop_next) != kNone && satisfied(g, count)) break;
        }
      }
      if (cur >= r_.eol) break;
    }
    return satisfied(g, count) ? good : kNone;
  }

  int branch(int head, int s) {
    for (int n = head; n != kNone; n = r_.nodes[n].next) {
      s = node(n, s, kNone);
      if (s == kNone) return kNone;
    }
    return s;
  }

  int group(int n, int s, int next) {
    const Node& e = r_.nodes[n];
    int capture = kNone;
    if (e.op == Op::Expr && e.capture == r_.currsubexp) {
      capture = r_.currsubexp++;
      r_.matches[capture].begin = r_.text + s;
    }
    int cur = s;
    for (int c = e.child; c != kNone; c = r_.nodes[c].next) {
      int sub_next = r_.nodes[c].next != kNone ? r_.nodes[c].next : next;
      cur = node(c, cur, sub_next);
      if (cur == kNone) {
        if (capture != kNone) r_.matches[capture] = SQRexMatch{nullptr, 0};
        return kNone;
      }
    }
    if (capture != kNone) r_.matches[capture].len = cur - s;
    return cur;
  }

  int dispatch(int n, int s, int next) {
    const Node& nd = r_.nodes[n];
    switch (nd.op) {
      case Op::Char: return at(s) == nd.ch ? s + 1 : kNone;
      case Op::Any: return s + 1;
      case Op::Class: return in_class(nd, at(s)) != nd.negated ? s + 1 : kNone;
      case Op::CClass: return predefined(nd.ch, at(s)) ? s + 1 : kNone;
      case Op::Bol: return s == r_.bol ? s : kNone;
      case Op::Eol: return s == r_.eol ? s : kNone;
      case Op::WordBound: return boundary(s) ? s : kNone;
      case Op::NotWordBound: return boundary(s) ? kNone : s;
      case Op::Greedy: return greedy(n, s, next);
      case Op::Expr:
      case Op::NoCapExpr: return group(n, s, next);
      case Op::Or: {
        int left = branch(nd.child, s);
        return left != kNone ? left : branch(nd.right, s);
      }
    }
    return kNone;
  }

  SQRex& r_;
};

void begin_call(SQRex* exp, const SQChar* begin, const SQChar* end) {
  exp->text = begin;
  exp->bol = 0;
  exp->eol = static_cast<int>(end - begin);
  exp->depth = 0;
  for (SQRexMatch& m : exp->matches) m = SQRexMatch{nullptr, 0};
}

}  // namespace

extern "C" {

SQRex* sqstd_rex_compile(const SQChar* pattern, const SQChar** error) {
  return sqstd_rex_compile_in(nullptr, pattern, error);
}

void sqstd_rex_free(SQRex* exp) {
  if (!exp) return;
  if (exp->alloc == &exp->own) {
    delete exp;
    return;
  }
  const SQAllocator* a = exp->alloc;
  sq_delete(*a, exp);
}

}  // extern "C"

SQRex* sqstd_rex_compile_in(HSQUIRRELVM v, const SQChar* pattern, const SQChar** error) {
  SQRex* exp = nullptr;
  try {
    exp = v ? sq_new<SQRex>(*sq_vmallocator(v), sq_vmallocator(v)) : new SQRex(nullptr);
    Parser(*exp, pattern).parse();
    exp->matches.assign(exp->nsubexpr, SQRexMatch{nullptr, 0});
  } catch (const CompileError& e) {
    if (error) *error = e.message;
    sqstd_rex_free(exp);
    return nullptr;
  } catch (const std::bad_alloc&) {
    if (error) *error = SQ_OUT_OF_MEMORY;
    sqstd_rex_free(exp);
    return nullptr;
  }
  return exp;
}

extern "C" {

SQBool sqstd_rex_match(SQRex* exp, const SQChar* text) {
  return sqstd_rex_matchrange(exp, text, text + std::char_traits<char>::length(text));
}

SQBool sqstd_rex_searchrange(SQRex* exp, const SQChar* text_begin, const SQChar* text_end,
                             const SQChar** out_begin, const SQChar** out_end) {
  if (text_begin >= text_end) return SQFalse;
  begin_call(exp, text_begin, text_end);
  Matcher m(*exp);
  for (int start = 0; start < exp->eol; ++start) {
    exp->currsubexp = 0;
    int end = m.node(0, start, kNone);
    if (end != kNone && end <= exp->eol) {
      if (out_begin) *out_begin = text_begin + start;
      if (out_end) *out_end = text_begin + end;
      return SQTrue;
    }
  }
  return SQFalse;
}

SQBool sqstd_rex_search(SQRex* exp, const SQChar* text, const SQChar** out_begin, const SQChar** out_end) {
  return sqstd_rex_searchrange(exp, text, text + std::char_traits<char>::length(text), out_begin, out_end);
}

SQInteger sqstd_rex_getsubexpcount(SQRex* exp) { return exp->nsubexpr; }

SQBool sqstd_rex_getsubexp(SQRex* exp, SQInteger n, SQRexMatch* subexp) {
  if (n < 0 || n >= exp->nsubexpr) return SQFalse;
  *subexp = exp->matches[n];
  // A group left by a failed attempt may have read the terminator; never report past the text.
  const SQChar* end = exp->text + exp->eol;
  if (subexp->begin != nullptr && subexp->begin + subexp->len > end) subexp->len = end - subexp->begin;
  return SQTrue;
}

}  // extern "C"

SQBool sqstd_rex_matchrange(SQRex* exp, const SQChar* begin, const SQChar* end) {
  begin_call(exp, begin, end);
  exp->currsubexp = 0;
  int result = Matcher(*exp).node(0, 0, kNone);
  return result != kNone && result == exp->eol ? SQTrue : SQFalse;
}
