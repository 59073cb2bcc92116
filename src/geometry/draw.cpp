#include "geometry/draw.h"

#include "geometry/extended_rounding.h"
#include "geometry/scene.h"
#include "geometry/tables.h"
#include "platform/graph.h"

#include <bit>
#include <cmath>

// The arithmetic runs in double, where every value up to the divisor is exact: the model's
// whole numbers times table values (multiples of 1/256) give multiples of 2^-24 below 2^16.
//
// Horizontal offset: the exact quotient rounded to nearest. With numerator n * 2^-24 and divisor
// m * 2^-21, the quotient is n / (8m); it is either exactly a half or at least 1 / (8|m|) from
// one, while the double quotient errs by at most |n| / (8|m|) * 2^-53 < 1 / (8|m|). So the
// double quotient rounds to the same whole number.
//
// Vertical offset: the original rounds the quotient to a 64-bit mantissa, multiplies by 0.9 to
// a 64-bit mantissa, then rounds to a whole number. Both that value v and the double value w
// are 0.9 q times three rounding factors, of at most 2^-64 and 2^-53 each, so
// |w - v| < 0.9 |q| (3 * 2^-53 + 3 * 2^-64) < |w| * 2^-51. Where w is farther than twice that,
// |w| * 2^-50, from every half, v rounds as w does. Elsewhere ExtendedVerticalOffset redoes the
// original's arithmetic in integers.

#if defined(SPINCLOUD_SIMD) && defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define SPINCLOUD_VECTOR_VARIANTS __attribute__((target_clones("avx2", "default")))
#else
#define SPINCLOUD_VECTOR_VARIANTS
#endif

namespace {

struct Turns {
    double sin_x, cos_x, sin_y, cos_y, sin_z, cos_z;
    double view_distance, focal;
};

// Each pass's results, indexed like Model.
int16_t OffsetX[MaxPoints + 1], OffsetY[MaxPoints + 1];
uint16_t Colour[MaxPoints + 1];
bool NearHalf[MaxPoints + 1];

// Adding 1.5 * 2^52 to a double below 2^51 rounds it to a whole number (nearest, ties to even)
// and leaves that number, in two's complement, in the low bits of the sum. The quotients stay
// far below that: |Focal * xr| < 2^22 and a divisor is at least 2^-21.
constexpr double RoundingShift = 0x1.8p52;

int16_t LowWordOfRounded(double value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(std::bit_cast<uint64_t>(value + RoundingShift)));
}

int16_t WrappingSum(int16_t a, int16_t b)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(a) + static_cast<uint16_t>(b)));
}

struct Rotated {
    double xr, yr, zr;
};

// Turns about z, then x, then y.
inline Rotated Rotate(const Turns& t, const Point3& point)
{
    const double x = point.x, y = point.y, z = point.z;
    const double x1 = x * t.cos_z - y * t.sin_z;
    const double y1 = x * t.sin_z + y * t.cos_z;
    const double y2 = y1 * t.cos_x - z * t.sin_x;
    const double z2 = y1 * t.sin_x + z * t.cos_x;
    return {z2 * t.sin_y + x1 * t.cos_y, y2, z2 * t.cos_y - x1 * t.sin_y};
}

// A point at or beyond the eye is clamped to it, and its zero divisor becomes 1.
inline double Divisor(const Turns& t, double depth)
{
    const double difference = (depth >= t.view_distance ? t.view_distance : depth) - t.view_distance;
    return difference + (difference == 0);
}

SPINCLOUD_VECTOR_VARIANTS void ProjectPoints(const Turns& t, int count)
{
    for (int n = 1; n <= count; ++n) {
        const auto [xr, yr, zr] = Rotate(t, Model[n]);

        // The eye sits at depth view_distance and looks toward decreasing depth. The bands,
        // each with its upper bound: above 1950 white (15 = 8 - 1 + 8), above 50 light grey
        // (7 = 8 - 1), above -1950 dark grey (8), else not drawn; nor is anything at the eye.
        // Written as sums of comparisons so that the loop has no branches.
        const double depth = 8 * zr;
        const bool hidden = depth >= t.view_distance;
        const int band = 8 * (depth > -1950) - (depth > 50) + 8 * (depth > 1950);
        Colour[n] = static_cast<uint16_t>(band * !hidden);
        const double divisor = Divisor(t, depth);

        const double across = (t.focal * xr) / divisor;
        const double down = (t.focal * yr) / divisor * 0.9;
        OffsetX[n] = LowWordOfRounded(across);
        OffsetY[n] = LowWordOfRounded(down);
        const double nearest = (down + RoundingShift) - RoundingShift;
        const double from_half = 0.5 - std::fabs(down - nearest);
        // Both sides are exact: the distance is a multiple of down's last place, the window a
        // power-of-two multiple of |down|. The points beyond the eye, whose offsets reach 2^20,
        // stay on the fast path too.
        const double magnitude = std::fabs(down);
        NearHalf[n] = !(from_half > magnitude * 0x1p-50) | !(magnitude < 0x1p50);
    }
}

}  // namespace

void DrawModel()
{
    const Turns turns{TableSin(AngleX), TableCos(AngleX), TableSin(AngleY), TableCos(AngleY),
                      TableSin(AngleZ), TableCos(AngleZ), static_cast<double>(ViewDistance),
                      static_cast<double>(Focal)};
    ProjectPoints(turns, NumPoints);

    for (int n = 1; n <= NumPoints; ++n) {
        if (NearHalf[n]) {
            const Rotated point = Rotate(turns, Model[n]);
            OffsetY[n] = ExtendedVerticalOffset(turns.focal * point.yr, Divisor(turns, 8 * point.zr));
        }
    }
    for (int n = 1; n <= NumPoints; ++n) {
        ScreenPoints[n].x = OffsetX[n];
        ScreenPoints[n].y = OffsetY[n];
        PointColour[n] = Colour[n];
    }
    for (int n = 1; n <= NumPoints; ++n)
        if (Colour[n] != 0)
            PutPixel(WrappingSum(OffsetX[n], CenterX), WrappingSum(OffsetY[n], CenterY), Colour[n]);
}
