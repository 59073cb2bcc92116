#include "platform/maths.h"

#include <cmath>

Real Sin(Real radians) { return std::sin(radians); }

Real Cos(Real radians) { return std::cos(radians); }

int32_t Round(Real value)
{
    // llrint rounds in the current mode, which the runtime keeps at nearest-even.
    if (std::fabs(value) < 0x1p62L)
        return static_cast<int32_t>(static_cast<uint32_t>(std::llrint(value)));
    if (!std::isfinite(value))
        return std::numeric_limits<int32_t>::min();
    // fmod is exact: what is left is the rounded value modulo 2^32.
    const Real low_bits = std::fmod(std::nearbyint(value), 0x1p32L);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(low_bits)));
}
