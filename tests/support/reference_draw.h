// The projection computed the plain way, in x86-64's 80-bit long double, as the reference the
// program's DrawModel must match exactly.
#pragma once

#include "geometry/scene.h"

#include <limits>

constexpr bool HaveExtendedLongDouble = std::numeric_limits<long double>::digits == 64;

struct ReferencePoint {
    int16_t x, y;
    uint16_t colour;
    bool operator==(const ReferencePoint&) const = default;
};

// Projects Model[1..NumPoints] at whole angles (table steps) as DrawModel does, into `out`
// (indexed like Model), without plotting.
void ReferenceProjection(int angle_x, int angle_y, int angle_z, int32_t view_distance, ReferencePoint* out);

// Round((1000 * yr / D) * 0.9) as the 80-bit unit evaluates it, low 16 bits.
int16_t ReferenceVerticalOffset(long double yr, long double divisor);
