#include "geometry/extended_rounding.h"

#include <bit>
#include <cmath>

namespace {

__extension__ typedef unsigned __int128 Wide;

// mantissa * 2^exponent, mantissa in [2^63, 2^64): a positive extended value.
struct Extended {
    uint64_t mantissa;
    int exponent;
};

// RN64(0.9): 0.9 * 2^64 = 16602069666338596454.4, so the nearest mantissa lies just below 0.9.
constexpr Extended NineTenths{0xE666666666666666ull, -64};

// Rounds a mantissa whose dropped part is below, at or above one half (`dropped` < 0, 0, > 0)
// to nearest, ties to even; a carry out of 64 bits renormalises.
Extended Rounded(Wide mantissa, int dropped, int exponent)
{
    if (dropped > 0 || (dropped == 0 && (mantissa & 1) != 0))
        ++mantissa;
    if (mantissa == Wide(1) << 64) {
        mantissa >>= 1;
        ++exponent;
    }
    return {static_cast<uint64_t>(mantissa), exponent};
}

int Compare(Wide a, Wide b) { return a < b ? -1 : a > b ? 1 : 0; }

// RN64(a / b) for a, b > 0 below 2^62.
Extended Divide(uint64_t a, uint64_t b)
{
    // a * 2^shift / b lands in [2^63, 2^64), with a * 2^shift below 2^127.
    int shift = 63 - (std::bit_width(a) - std::bit_width(b));
    if ((Wide(a) << shift) / b < Wide(1) << 63)
        ++shift;
    const Wide quotient = (Wide(a) << shift) / b;
    const Wide remainder = (Wide(a) << shift) - quotient * b;
    return Rounded(quotient, Compare(remainder * 2, b), -shift);
}

Extended Multiply(Extended x, Extended y)
{
    const Wide product = Wide(x.mantissa) * y.mantissa;  // in [2^126, 2^128)
    const int bits = product >> 127 != 0 ? 64 : 63;
    const Wide dropped = product & ((Wide(1) << bits) - 1);
    return Rounded(product >> bits, Compare(dropped, Wide(1) << (bits - 1)), x.exponent + y.exponent + bits);
}

// The nearest whole number, ties to even.
uint64_t RoundToWhole(Extended x)
{
    if (x.exponent >= 0)
        return x.exponent < 64 ? x.mantissa << x.exponent : 0;  // only the low bits matter
    const int bits = -x.exponent;
    if (bits > 64)
        return 0;  // below 1/2
    const Wide whole = Wide(x.mantissa) >> bits;
    const int dropped = Compare(Wide(x.mantissa) & ((Wide(1) << bits) - 1), Wide(1) << (bits - 1));
    return static_cast<uint64_t>(whole + (dropped > 0 || (dropped == 0 && (whole & 1) != 0)));
}

}  // namespace

int16_t ExtendedVerticalOffset(double numerator, double divisor)
{
    if (numerator == 0)
        return 0;
    // Both are whole numbers of their units: numerator = a * 2^-24, divisor = b * 2^-21.
    const double a = std::ldexp(std::fabs(numerator), 24), b = std::ldexp(std::fabs(divisor), 21);
    Extended quotient = Divide(static_cast<uint64_t>(a), static_cast<uint64_t>(b));
    quotient.exponent -= 3;  // 2^-24 / 2^-21
    const uint64_t magnitude = RoundToWhole(Multiply(quotient, NineTenths));
    const bool negative = (numerator < 0) != (divisor < 0);
    return static_cast<int16_t>(static_cast<uint16_t>(negative ? 0 - magnitude : magnitude));
}
