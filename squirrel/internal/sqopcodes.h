// sqopcodes.h - the byte code: 8-byte instructions over frame slots and literals.
#pragma once

#include <cstdint>

// Operand notation: R(x) frame slot x, K(x) literal x, RK(x) a literal when the
// instruction's flag bit for that operand is set, else a slot.
#define SQ_OPCODES(X)                                                             \
  X(LINE)        /* debug hook line event: b = line */                             \
  X(LOADK)       /* R(a) = K(b) */                                                 \
  X(LOADINT)     /* R(a) = sbc */                                                  \
  X(LOADNULLS)   /* R(a..a+b-1) = null */                                          \
  X(LOADBOOL)    /* R(a) = b != 0 */                                               \
  X(LOADROOT)    /* R(a) = root table */                                           \
  X(MOVE)        /* R(a) = R(b) */                                                 \
  X(GET)         /* R(a) = R(b)[RK(c)]; flag 4: missing key tries the root table */ \
  X(SET)         /* R(a)[RK(b)] = RK(c) */                                         \
  X(NEWSLOT)     /* R(a)[RK(b)] <- RK(c) */                                        \
  X(DELETE)      /* R(a) = delete R(b)[RK(c)] */                                   \
  X(ADD) X(SUB) X(MUL) X(DIV) X(MOD)                                              \
  X(BITAND) X(BITOR) X(BITXOR) X(SHL) X(SHR) X(USHR)                              \
  X(EQ) X(NE) X(LT) X(LE) X(GT) X(GE) /* R(a) = RK(b) op RK(c) */                 \
  X(JCMP)        /* if !(RK(b) op RK(c)) jump; op in flag bits 4.., target next */ \
  X(NEG) X(NOT) X(BNOT) /* R(a) = op R(b) */                                       \
  X(JMP)         /* pc += sbc */                                                   \
  X(JZ)          /* if R(a) is false: pc += sbc */                                 \
  X(JNZ)         /* if R(a) is true: pc += sbc */                                  \
  X(CALL)        /* R(a) = R(a)(R(a+1) .. R(a+b)) */                               \
  X(TAILCALL)    /* return R(a)(R(a+1) .. R(a+b)) */                               \
  X(PREPCALL)    /* R(a+1) = R(b); R(a) = R(b)[RK(c)] (flag 4 as GET) */           \
  X(RETURN)      /* return R(a) (b = 0: null) */                                   \
  X(CLOSURE)     /* R(a) = closure of function b; free vars, defaults from R(c) */  \
  X(NEWTABLE)    /* R(a) = {} */                                                   \
  X(NEWARRAY)    /* R(a) = array with capacity b */                                \
  X(APPEND)      /* R(a).append(RK(b)) */                                          \
  X(NEWCLASS)    /* R(a) = class; base R(b) if flag 1; attributes R(c) if flag 2 */ \
  X(NEWMEMBER)   /* class R(a): member RK(b) = R(c); flag 4 static, 8 attrs R(c+1) */ \
  X(FOREACH)     /* R(a) container, R(a+1) iterator; key R(b), value R(c); skip next when a value is produced */ \
  X(TYPEOF)      /* R(a) = typeof R(b) */                                          \
  X(INSTANCEOF)  /* R(a) = R(b) instanceof R(c) */                                 \
  X(IN)          /* R(a) = RK(b) in R(c) */                                        \
  X(CLONE)       /* R(a) = clone R(b) */                                           \
  X(THROW)       /* throw R(a) */                                                  \
  X(PUSHTRAP)    /* catch at pc + sbc, exception into R(a) */                      \
  X(POPTRAP)     /* drop b traps */                                                \
  X(YIELD)       /* yield R(a) (b = 0: null) */                                    \
  X(RESUME)      /* R(a) = resume R(b) */                                          \
  X(VARGC)       /* R(a) = vargc */                                                \
  X(GETVARGV)    /* R(a) = vargv[R(b)] */                                          \
  X(DELEGATE)    /* R(a) = R(c) with delegate R(b) */                              \
  X(GETPARENT)   /* R(a) = R(b).parent */

enum SQOpcode : uint8_t {
#define SQ_OPENUM(n) OP_##n,
  SQ_OPCODES(SQ_OPENUM)
#undef SQ_OPENUM
      OP_COUNT
};

// Flag bits in Instr::f.
enum : uint8_t { IF_KB = 1, IF_KC = 2, IF_ROOT = 4, IF_STATIC = 4, IF_ATTRS = 8 };

struct SQInstruction {
  uint8_t op;
  uint8_t f;
  uint16_t a;
  uint16_t b;
  uint16_t c;
  int32_t sbc() const { return (int32_t)((uint32_t)b | ((uint32_t)c << 16)); }
  void setsbc(int32_t v) {
    b = (uint16_t)((uint32_t)v & 0xFFFF);
    c = (uint16_t)((uint32_t)v >> 16);
  }
};

static_assert(sizeof(SQInstruction) == 8);

const char* sq_opname(int op);
