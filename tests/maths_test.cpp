/*
 * Checks how Round turns a Real into a 32-bit integer: halves go to the even neighbour, larger
 * values keep their low 32 bits, and NaN or positive infinity gives INT32_MIN.
 */
#include "platform/services/maths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct RoundCase {
    Real value;
    int32_t rounded;
};

// The largest and smallest int32_t values come back unchanged.
TEST(Round, NearestWithHalvesToEven)
{
    const RoundCase cases[] = {
        {0.5, 0},        {1.5, 2},         {2.5, 2},          {-0.5, 0},        {-2.5, -2},
        {-112.5, -112},  {112.5, 112},     {15.4999, 15},     {-1.5000001, -2}, {2147483647.0, 2147483647},
        {-2147483648.0, INT32_MIN},
    };
    for (const RoundCase& c : cases)
        EXPECT_EQ(Round(c.value), c.rounded) << static_cast<double>(c.value);
}

TEST(Round, BeyondThirtyTwoBitsKeepsTheLowBits)
{
    // 6453528500 less 2^32 is 2158561204, still past INT32_MAX, so the cast makes it -2136406092.
    const RoundCase cases[] = {
        {6453528500.0, static_cast<int32_t>(6453528500 - 4294967296)},
        {2147483648.0, INT32_MIN},
        {-2147483649.0, INT32_MAX},
        {4294967296.5, 0},                 // a half goes to the even neighbour first
        {0x1p70 + 0x1p20, 0x100000},
        {-(0x1p62 + 0x1p10), -1024},
    };
    for (const RoundCase& c : cases)
        EXPECT_EQ(Round(c.value), c.rounded) << static_cast<double>(c.value);
}

TEST(Round, ValuesThatAreNotNumbers)
{
    EXPECT_EQ(Round(NAN), INT32_MIN);
    EXPECT_EQ(Round(INFINITY), INT32_MIN);
}

}  // namespace
