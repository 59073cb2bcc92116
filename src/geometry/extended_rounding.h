// The vertical screen offset as a 64-bit-mantissa unit computes it, in integers: exact on any
// processor, for the rare values where double arithmetic cannot decide the rounding.
#pragma once

#include <cstdint>

// The low 16 bits of Round(RN64(RN64(numerator / divisor) * RN64(0.9))), where RN64 rounds to
// a 64-bit mantissa, nearest with ties to even, and Round goes to the nearest integer, ties to
// even. numerator is Focal * yr, a multiple of 2^-24; divisor is a non-zero multiple of 2^-21;
// both are exact doubles, and numerator * 2^24 and divisor * 2^21 are below 2^62.
int16_t ExtendedVerticalOffset(double numerator, double divisor);
