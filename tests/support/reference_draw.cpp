/*
 * Turns each model point about z, then x, then y, and divides by its distance from the viewer, all
 * in long double. Each result is rounded and cut to 16 bits, so 40000 comes out as -25536.
 */
#include "support/reference_draw.h"

#include "geometry/tables.h"

#include <cmath>

namespace {

// Nearest, ties to even (the rounding mode in force), low 16 bits.
int16_t LowWordOfRounded(long double value)
{
    // llrint needs a value that fits 64 bits. Larger ones are first reduced modulo 2^32, which
    // leaves the low 16 bits as they were.
    if (std::fabs(value) < 0x1p62L)
        return static_cast<int16_t>(static_cast<uint16_t>(std::llrint(value)));
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(std::fmod(std::nearbyint(value), 0x1p32L))));
}

}  // namespace

int16_t ReferenceVerticalOffset(long double yr, long double divisor)
{
    // Two separate roundings: folding the factors into 900 * yr could change the last bit.
    const long double quotient = (1000 * yr) / divisor;
    return LowWordOfRounded(quotient * 0.9L);
}

void ReferenceProjection(int angle_x, int angle_y, int angle_z, int32_t view_distance, ReferencePoint* out)
{
    using Extended = long double;
    const Extended sinX = SinTable[angle_x] / Extended(256), cosX = CosTable[angle_x] / Extended(256);
    const Extended sinY = SinTable[angle_y] / Extended(256), cosY = CosTable[angle_y] / Extended(256);
    const Extended sinZ = SinTable[angle_z] / Extended(256), cosZ = CosTable[angle_z] / Extended(256);
    for (int n = 1; n <= NumPoints; ++n) {
        const Extended x = Model[n].x, y = Model[n].y, z = Model[n].z;
        const Extended x1 = x * cosZ - y * sinZ;
        const Extended y1 = x * sinZ + y * cosZ;
        const Extended y2 = y1 * cosX - z * sinX;
        const Extended z2 = y1 * sinX + z * cosX;
        const Extended xr = z2 * sinY + x1 * cosY;
        const Extended yr = y2;
        const Extended zr = z2 * cosY - x1 * sinY;
        Extended d = 8 * zr;
        uint16_t colour = d > 1950 ? 15 : d > 50 ? 7 : d > -1950 ? 8 : 0;
        // A point at or beyond the view distance gets colour 0 and a divisor of 0, which is then
        // replaced by 1.
        if (d >= view_distance) {
            colour = 0;
            d = view_distance;
        }
        Extended divisor = d - view_distance;
        if (divisor == 0)
            divisor = 1;
        out[n] = {LowWordOfRounded((1000 * xr) / divisor), ReferenceVerticalOffset(yr, divisor), colour};
    }
}
