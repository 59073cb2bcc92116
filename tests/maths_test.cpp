#include "platform/maths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct RoundCase {
    Real value;
    int32_t rounded;
};

TEST(Round, NearestWithHalvesToEven)
{
    const RoundCase cases[] = {
        {0.5L, 0},        {1.5L, 2},         {2.5L, 2},          {-0.5L, 0},        {-2.5L, -2},
        {-112.5L, -112},  {112.5L, 112},     {15.4999L, 15},     {-1.5000001L, -2}, {2147483647.0L, 2147483647},
        {-2147483648.0L, INT32_MIN},
    };
    for (const RoundCase& c : cases)
        EXPECT_EQ(Round(c.value), c.rounded) << static_cast<double>(c.value);
}

TEST(Round, BeyondThirtyTwoBitsKeepsTheLowBits)
{
    const RoundCase cases[] = {
        {6453528500.0L, static_cast<int32_t>(6453528500 - 4294967296)},
        {2147483648.0L, INT32_MIN},
        {-2147483649.0L, INT32_MAX},
        {4294967296.5L, 0},                 // a half goes to the even neighbour first
        {0x1p70L + 0x1p16L, 65536},
        {-(0x1p62L + 5), -5},
    };
    for (const RoundCase& c : cases)
        EXPECT_EQ(Round(c.value), c.rounded) << static_cast<double>(c.value);
}

TEST(Round, ValuesThatAreNotNumbers)
{
    EXPECT_EQ(Round(NAN), INT32_MIN);
    EXPECT_EQ(Round(INFINITY), INT32_MIN);
}

TEST(Maths, SinAndCosAtFullPrecision)
{
    EXPECT_EQ(Sin(0), 0);
    EXPECT_EQ(Cos(0), 1);
    // sin(0.1) to 64 bits; a double evaluation would differ in the last 11 bits.
    EXPECT_EQ(Sin(Real(1) / 10), sinl(0.1L));
    EXPECT_NE(Sin(Real(1) / 10), static_cast<Real>(std::sin(0.1)));
}

}  // namespace
