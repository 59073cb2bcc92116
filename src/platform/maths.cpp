#include "platform/maths.h"

#include <cmath>

Real Sin(Real radians) { return std::sin(radians); }

Real Cos(Real radians) { return std::cos(radians); }

int32_t Round(Real value)
{
    if (!std::isfinite(value))
        return std::numeric_limits<int32_t>::min();
    // nearbyint rounds in the current mode, which the runtime keeps at nearest-even.
    Real rounded = std::nearbyint(value);
    if (std::fabs(rounded) >= 0x1p62L)
        rounded = std::fmod(rounded, 0x1p32L);  // exact: keeps the value modulo 2^32
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(rounded)));
}
