// sqstdmath.cpp - math functions over single floats, computed in double as the C library does.
#include "sqstdmath.h"

#include <cmath>
#include <cstdlib>

#include "sqobject.h"
#include "sqstdstream.h"

namespace {

SQFloat arg(HSQUIRRELVM v, SQInteger idx) {
  SQFloat f = 0;
  sq_getfloat(v, idx, &f);
  return f;
}

template <double (*F)(double)>
SQInteger unary(HSQUIRRELVM v) {
  sq_pushfloat(v, static_cast<SQFloat>(F(arg(v, 2))));
  return 1;
}

template <double (*F)(double, double)>
SQInteger binary(HSQUIRRELVM v) {
  sq_pushfloat(v, static_cast<SQFloat>(F(arg(v, 2), arg(v, 3))));
  return 1;
}

double c_sqrt(double x) { return std::sqrt(x); }
double c_fabs(double x) { return std::fabs(x); }
double c_sin(double x) { return std::sin(x); }
double c_cos(double x) { return std::cos(x); }
// Out of their domain asin and log10 give the x87 unit's invalid-operation
// NaN, which prints as "-nan"; acos gives the C library's positive one.
double c_asin(double x) { return std::fabs(x) > 1 ? sq_defaultnan() : std::asin(x); }
double c_acos(double x) { return std::acos(x); }
double c_log(double x) { return std::log(x); }
double c_log10(double x) { return x < 0 ? sq_defaultnan() : std::log10(x); }
double c_tan(double x) { return std::tan(x); }
double c_atan(double x) { return std::atan(x); }
double c_exp(double x) { return std::exp(x); }
double c_floor(double x) { return std::floor(x); }
double c_ceil(double x) { return std::ceil(x); }
double c_atan2(double y, double x) { return std::atan2(y, x); }
// Of two NaNs pow keeps the one an x87 operation would (atan2 keeps its second).
double c_pow(double x, double y) {
  return sq_floatresult(static_cast<SQFloat>(std::pow(x, y)), static_cast<SQFloat>(x), static_cast<SQFloat>(y));
}

SQInteger math_abs(HSQUIRRELVM v) {
  SQInteger n = 0;
  sq_getinteger(v, 2, &n);
  // The most negative integer has no positive counterpart and stays as it is (wrapping).
  uint32_t u = static_cast<uint32_t>(n);
  sq_pushinteger(v, static_cast<SQInteger>(n < 0 ? 0u - u : u));
  return 1;
}

SQInteger math_srand(HSQUIRRELVM v) {
  SQInteger seed = 0;
  sq_getinteger(v, 2, &seed);
  std::srand(static_cast<unsigned>(seed));
  return 0;
}

SQInteger math_rand(HSQUIRRELVM v) {
  sq_pushinteger(v, static_cast<SQInteger>(std::rand()));
  return 1;
}

const SQRegFunction math_functions[] = {
    {"sqrt", unary<c_sqrt>, 2, ".n"},     {"sin", unary<c_sin>, 2, ".n"},
    {"cos", unary<c_cos>, 2, ".n"},       {"asin", unary<c_asin>, 2, ".n"},
    {"acos", unary<c_acos>, 2, ".n"},     {"log", unary<c_log>, 2, ".n"},
    {"log10", unary<c_log10>, 2, ".n"},   {"tan", unary<c_tan>, 2, ".n"},
    {"atan", unary<c_atan>, 2, ".n"},     {"atan2", binary<c_atan2>, 3, ".nn"},
    {"pow", binary<c_pow>, 3, ".nn"},     {"floor", unary<c_floor>, 2, ".n"},
    {"ceil", unary<c_ceil>, 2, ".n"},     {"exp", unary<c_exp>, 2, ".n"},
    {"fabs", unary<c_fabs>, 2, ".n"},     {"abs", math_abs, 2, ".n"},
    {"srand", math_srand, 2, ".n"},       {"rand", math_rand, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

extern "C" SQRESULT sqstd_register_mathlib(HSQUIRRELVM v) {
  sqstd::register_functions(v, math_functions);
  sq_pushstring(v, "RAND_MAX", -1);
  sq_pushinteger(v, RAND_MAX);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "PI", -1);
  sq_pushfloat(v, static_cast<SQFloat>(3.14159265358979323846));
  sq_newslot(v, -3, SQFalse);
  return SQ_OK;
}
