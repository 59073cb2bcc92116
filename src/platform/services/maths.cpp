#include "platform/services/maths.h"

#include <cmath>
#include <limits>

Real Sin(Real radians) { return std::sin(radians); }

Real Cos(Real radians) { return std::cos(radians); }

int32_t Round(Real value)
{
    // llrint rounds in the current mode, which the runtime keeps at nearest-even.
    if (std::fabs(value) < 0x1p62)
        return static_cast<int32_t>(static_cast<uint32_t>(std::llrint(value)));
    if (!std::isfinite(value))
        return std::numeric_limits<int32_t>::min();
    // Every double this large is a whole number; fmod is exact and keeps it modulo 2^32.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::fmod(value, 0x1p32))));
}
