// The runtime's mathematics: the Real type, Sin, Cos and Round.
#pragma once

#include <cstdint>

// Every non-integer quantity of the program. The program's values are exact in a double; the
// few results that depend on 64-bit-mantissa evaluation are computed exactly where they arise.
using Real = double;

// Sine and cosine of an angle in radians, correctly rounded or nearly so.
Real Sin(Real radians);
Real Cos(Real radians);

// Nearest integer, halves to the even neighbour. Beyond the signed 32-bit range the result
// keeps the low 32 bits of the exact rounded value, so its low bits follow one rule everywhere.
// A value that is not finite gives INT32_MIN.
int32_t Round(Real value);
