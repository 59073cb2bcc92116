// The vertical offset's exact path and the whole projection against the 80-bit reference.
#include "geometry/draw.h"
#include "geometry/extended_rounding.h"
#include "geometry/scene.h"
#include "geometry/shapes.h"
#include "support/recording_pixels.h"
#include "support/reference_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

struct VerticalCase {
    double yr, divisor;
    int16_t offset;
};

TEST(ExtendedVerticalOffset, TheProjectionTablesVerticalCases)
{
    const VerticalCase cases[] = {
        {-93, -5400, 15},     // 15.5 - 2^-60: the quotient's rounding decides
        {3, -1800, -1},       // -1.5 + 2^-63
        {5, -1800, -2},       // exactly -2.5, to even
        {500, -4000, -112},   // -112.5, to even
        {-500, -4000, 112},
        {200, -2000, -90},
        {0, -4000, 0},
        {50, 1, -20536},      // 45000 at the eye, low 16 bits
        {26.3046875, -2050, -12},
        {95.90625, -3950, -22},
    };
    for (const VerticalCase& c : cases)
        EXPECT_EQ(ExtendedVerticalOffset(1000 * c.yr, c.divisor), c.offset) << c.yr << " / " << c.divisor;
}

// yr is a multiple of 2^-24 up to 3400, the divisor a multiple of 2^-21 from -40000 to just
// below 0, or 1 for a point at the eye.
TEST(ExtendedVerticalOffset, MatchesThe80BitUnitOnGeneratedValues)
{
    if (!HaveExtendedLongDouble)
        GTEST_SKIP() << "the reference needs x86-64's 80-bit long double";
    std::mt19937_64 random(20261222);
    std::uniform_int_distribution<int64_t> yr_units(-(int64_t(3400) << 24), int64_t(3400) << 24);
    std::uniform_int_distribution<int64_t> divisor_units(1, int64_t(40000) << 21);
    std::uniform_int_distribution<int> small(1, 1 << 12);
    long mismatches = 0, cases = 0;
    const auto check = [&](double yr, double divisor) {
        ++cases;
        if (ExtendedVerticalOffset(1000 * yr, divisor) != ReferenceVerticalOffset(yr, divisor) && ++mismatches < 10)
            ADD_FAILURE() << std::hexfloat << "yr " << yr << " divisor " << divisor;
    };
    for (int i = 0; i < 200000; ++i) {
        const double yr = std::ldexp(static_cast<double>(yr_units(random)), -24);
        check(yr, -std::ldexp(static_cast<double>(divisor_units(random)), -21));
        check(yr, -std::ldexp(static_cast<double>(small(random)), -21));  // near the eye
        check(yr, 1);
    }
    // Exact halves and their neighbours: 900 yr / D = k + 1/2 when D = -900 j 2^-21 and
    // yr = (k + 1/2) j 2^-21.
    for (int i = 0; i < 100000; ++i) {
        const int64_t j = std::uniform_int_distribution<int64_t>(1, 40000)(random);
        const int64_t k = std::uniform_int_distribution<int64_t>(-600, 600)(random);
        const double divisor = -std::ldexp(900.0 * static_cast<double>(j), -21);
        const double yr = std::ldexp((2 * k + 1) * static_cast<double>(j), -22);
        if (std::fabs(yr) > 3400)
            continue;
        for (double nudge : {0.0, 0x1p-24, -0x1p-24})
            check(yr + nudge, divisor);
    }
    EXPECT_EQ(mismatches, 0) << "of " << cases;
}

// Every point of every shape, in frames spread over the turn and in the frames of one axis
// turning alone: each picture, and so every tie the shapes produce there, as the 80-bit unit
// computes it; four points at a time where this processor can, and one at a time as elsewhere.
TEST(DrawModelExactness, EveryPointMatchesThe80BitReference)
{
    if (!HaveExtendedLongDouble)
        GTEST_SKIP() << "the reference needs x86-64's 80-bit long double";
    struct Shape {
        void (*build)();
        int32_t view_distance;
    };
    const Shape shapes[] = {{BuildSpiralShell, 13000}, {BuildSphere, 4000}, {BuildTorus, 11000}, {BuildSpool, 4000}};
    std::vector<std::array<int, 3>> angles;
    for (int a = 0; a <= 256; ++a)
        angles.push_back({a, 0, 0}), angles.push_back({0, a, 0}), angles.push_back({0, 0, a});
    std::mt19937 random(7);
    std::uniform_int_distribution<int> any_angle(0, 256);
    for (int i = 0; i < 300; ++i)
        angles.push_back({any_angle(random), any_angle(random), any_angle(random)});
    // The point of the sphere whose quotient passes the signed 32-bit range.
    angles.push_back({139, 15, 165});

    Focal = 1000;
    CenterX = 320;
    CenterY = 175;
    std::vector<ReferencePoint> expected(MaxPoints + 1);
    for (const bool four_at_a_time : {true, false}) {
        SCOPED_TRACE(four_at_a_time ? "four points at a time where the processor can" : "one point at a time");
        AllowFourAtATime(four_at_a_time);
        long mismatches = 0;
        for (const Shape& shape : shapes) {
            shape.build();
            ViewDistance = shape.view_distance;
            for (const auto& [x, y, z] : angles) {
                AngleX = x;
                AngleY = y;
                AngleZ = z;
                PixelCalls.clear();
                DrawModel();
                ReferenceProjection(x, y, z, shape.view_distance, expected.data());
                for (int n = 1; n <= NumPoints; ++n) {
                    const ReferencePoint got{ScreenPoints[n].x, ScreenPoints[n].y, PointColour[n]};
                    if (!(got == expected[n]) && ++mismatches < 10)
                        ADD_FAILURE() << "shape " << ShapeNumber << " point " << n << " at " << x << ", " << y << ", "
                                      << z << ": " << got.x << ", " << got.y << ", " << got.colour << " instead of "
                                      << expected[n].x << ", " << expected[n].y << ", " << expected[n].colour;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
    AllowFourAtATime(true);
}

}  // namespace
