/*
 * Checks Random and Randomize through RandSeed, the global state they share. Random advances it
 * with each draw and Randomize replaces it, from the clock or from a fixed seed. The tests that
 * draw numbers set RandSeed first, so their sequences repeat exactly.
 */
#include "platform/services/random.h"

#include <gtest/gtest.h>

namespace {

// Each row starts from the seed the row before left, so the order matters. In the second,
// 0x49666b1a is about 0.287 of 2^32, and 11 * 0.287 = 3.15 gives 3.
struct Draw {
    uint16_t n;
    uint16_t result;
    uint32_t seed_after;
};

TEST(Random, FollowsTheLinearCongruentialGenerator)
{
    // The start of a run from seed 0x1234: a shape, three speeds, then two frames' events.
    const Draw draws[] = {
        {4, 0, 0x3b032b05},  {11, 3, 0x49666b1a},   {11, 4, 0x67097f83},  {21, 20, 0xfd070990},
        {100, 36, 0x5e916fd1}, {50, 43, 0xdd06f316}, {100, 18, 0x2f2a176f}, {50, 41, 0xd35fb12c},
    };
    RandSeed = 0x1234;
    for (const Draw& draw : draws) {
        EXPECT_EQ(Random(draw.n), draw.result);
        EXPECT_EQ(RandSeed, draw.seed_after);
    }
}

TEST(Random, StaysBelowItsBound)
{
    RandSeed = 0xFFFFFFFF;
    for (int i = 0; i < 10000; ++i)
        ASSERT_LT(Random(21), 21);
    EXPECT_EQ(Random(1), 0);
}

TEST(Randomize, ComposesTheSeedFromTheTimeOfDay)
{
    EXPECT_EQ(SeedFromTimeOfDay(12, 34, 56, 78), 0x384e0c22u);  // (56*256+78) << 16 | (12*256+34)
    EXPECT_EQ(SeedFromTimeOfDay(0, 0, 0, 0), 0u);
    // The latest time of day: 59*256+99 = 0x3b63 and 23*256+59 = 0x173b, so both halves fit in 16
    // bits.
    EXPECT_EQ(SeedFromTimeOfDay(23, 59, 59, 99), 0x3b63173bu);
}

TEST(Randomize, ReadsTheClockUnlessASeedIsFixed)
{
    RandSeed = 0;
    Randomize();
    const uint32_t from_clock = RandSeed;
    EXPECT_LT(from_clock & 0xFFFF, 24u * 256);        // hour * 256 + minute
    EXPECT_LT(from_clock >> 16, 60u * 256);           // second * 256 + hundredths
    // Has to follow the clock check, because from here on Randomize takes this seed instead.
    FixRandomizeSeed(0xCAFE);
    Randomize();
    EXPECT_EQ(RandSeed, 0xCAFEu);
}

}  // namespace
