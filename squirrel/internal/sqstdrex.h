// sqstdrex.h - regexp entry points over explicit ranges (strings may hold NUL bytes).
#pragma once
#include "sqstdstring.h"

// Whole-range match: true when the expression matches exactly [begin, end).
SQBool sqstd_rex_matchrange(SQRex* exp, const SQChar* begin, const SQChar* end);

// As sqstd_rex_compile, its tables from v's allocator: they count under the
// VM's memory bound. Out of memory is the error "out of memory".
SQRex* sqstd_rex_compile_in(HSQUIRRELVM v, const SQChar* pattern, const SQChar** error);
