// sqstdrex.h - regexp entry points over explicit ranges (strings may hold NUL bytes).
#pragma once
#include "sqstdstring.h"

// Whole-range match: true when the expression matches exactly [begin, end).
SQBool sqstd_rex_matchrange(SQRex* exp, const SQChar* begin, const SQChar* end);
