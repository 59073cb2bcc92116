// The runtime's mathematics: the Real type, Sin, Cos and Round.
#pragma once

#include <cstdint>
#include <limits>

// Every non-integer quantity of the program. The picture depends on evaluation with a
// 64-bit mantissa, which x86-64 gives as long double.
using Real = long double;
static_assert(std::numeric_limits<Real>::digits == 64,
              "spincloud needs the 80-bit extended long double of x86-64");

// Sine and cosine of an angle in radians, at full Real precision.
Real Sin(Real radians);
Real Cos(Real radians);

// Nearest integer, halves to the even neighbour. Beyond the signed 32-bit range the result
// keeps the low 32 bits of the exact rounded value, so its low bits follow one rule everywhere.
// A value that is not finite gives INT32_MIN.
int32_t Round(Real value);
