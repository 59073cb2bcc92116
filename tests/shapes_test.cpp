/*
 * Checks the point models that four shape builders write into the shared Model array, comparing
 * them with stored integer coordinates. The parameterized tests clear Model and NumPoints, run one
 * builder and then examine entries 1 to 4096; entry 0 is not part of the shape. The plain tests
 * call the builders directly, so they start from whatever an earlier build left in those globals.
 * The last test goes through BuildShape and the random seed instead.
 */
#include "geometry/scene.h"
#include "geometry/shapes.h"
#include "platform/services/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

// Kept outside the unnamed namespace because gtest and std::equal find it by argument-dependent
// lookup on Point3. The printing operator below needs the same placement.
bool operator==(const Point3& a, const Point3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

std::ostream& operator<<(std::ostream& out, const Point3& p)
{
    return out << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

namespace {

struct Range {
    int low, high;
};

struct ShapeCase {
    const char* name;
    void (*build)();
    int16_t shape_number;
    int32_t view_distance;
    Point3 at_1, at_64, at_65, at_2048, at_4096;
    Range x, y, z;
    size_t distinct;
};

// Order matters: the BuildShape test looks up shape number n at index n - 1, so the spiral, number
// 1, must stay first.
const ShapeCase Shapes[] = {
    {"spiral", BuildSpiralShell, 1, 13000, {50, 495, 5}, {58, 494, 319}, {49, 488, 10}, {-58, -496, -187},
     {58, 493, 373}, {-500, 500}, {-499, 500}, {-3200, 3199}, 4096},
    {"sphere", BuildSphere, 2, 4000, {495, 50, 50}, {494, 50, 58}, {488, 99, 50}, {-496, -29, 58},
     {493, 58, 58}, {-499, 500}, {-500, 500}, {-500, 500}, 4074},
    {"torus", BuildTorus, 3, 11000, {1490, 150, 50}, {1489, 149, 58}, {1468, 298, 50}, {-1494, -87, 58},
     {1486, 174, 58}, {-1499, 1500}, {-1500, 1499}, {-500, 500}, 4096},
    {"spool", BuildSpool, 4, 4000, {-497, -51, -420}, {-497, -51, 420}, {-489, -100, -420}, {498, 30, 420},
     {-496, -59, 420}, {-500, 500}, {-500, 500}, {-420, 421}, 4059},
};

// gtest calls this to describe the parameter; without it, a failure would show the raw bytes of
// the struct.
void PrintTo(const ShapeCase& shape, std::ostream* out) { *out << shape.name; }

class ShapeTest : public testing::TestWithParam<ShapeCase> {
protected:
    void SetUp() override
    {
        // Clearing everything first means that a nonzero entry above 4096 can only come from the
        // builder under test.
        std::fill(std::begin(Model), std::end(Model), Point3{0, 0, 0});
        NumPoints = 0;
        GetParam().build();
    }
};

TEST_P(ShapeTest, SamplePointsFollowTheGridOrder)
{
    const ShapeCase& shape = GetParam();
    ASSERT_EQ(NumPoints, 4096);
    // Entries 1 and 64 are the ends of the first run of 64 points and 65 begins the next, so
    // swapped loops or an index off by one show up here.
    EXPECT_EQ(Model[1], shape.at_1);
    EXPECT_EQ(Model[64], shape.at_64);
    EXPECT_EQ(Model[65], shape.at_65);
    EXPECT_EQ(Model[2048], shape.at_2048);
    EXPECT_EQ(Model[4096], shape.at_4096);
}

TEST_P(ShapeTest, ExtentsAndDistinctPoints)
{
    const ShapeCase& shape = GetParam();
    // Starting from zero is sound only because each expected range spans zero; a shape lying
    // wholly between 5 and 9 would report a low of 0.
    Range x{0, 0}, y{0, 0}, z{0, 0};
    std::set<std::tuple<int, int, int>> distinct;
    for (int n = 1; n <= 4096; ++n) {
        const Point3 p = Model[n];
        x = {std::min<int>(x.low, p.x), std::max<int>(x.high, p.x)};
        y = {std::min<int>(y.low, p.y), std::max<int>(y.high, p.y)};
        z = {std::min<int>(z.low, p.z), std::max<int>(z.high, p.z)};
        distinct.insert({p.x, p.y, p.z});
    }
    EXPECT_EQ(x.low, shape.x.low);
    EXPECT_EQ(x.high, shape.x.high);
    EXPECT_EQ(y.low, shape.y.low);
    EXPECT_EQ(y.high, shape.y.high);
    EXPECT_EQ(z.low, shape.z.low);
    EXPECT_EQ(z.high, shape.z.high);
    EXPECT_EQ(distinct.size(), shape.distinct);
}

TEST_P(ShapeTest, WritesNothingAboveItsPoints)
{
    for (int n = 4097; n <= MaxPoints; ++n)
        ASSERT_EQ(Model[n], (Point3{0, 0, 0})) << "entry " << n;
}

TEST_P(ShapeTest, RebuildingGivesTheSameModel)
{
    const std::vector<Point3> first(Model + 1, Model + 4097);
    GetParam().build();
    EXPECT_TRUE(std::equal(first.begin(), first.end(), Model + 1));
}

// The lambda's result becomes part of the test name, so each name in the table must be unique and
// use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Surfaces, ShapeTest, testing::ValuesIn(Shapes),
                         [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// Coordinates closest to a half: they show the precision and the decimal constants at work.
struct ClosePoint {
    void (*build)();
    int index;
    Point3 stored;
};

TEST(ShapeRounding, PointsNearestToAHalfRoundTheRightWay)
{
    const ClosePoint cases[] = {
        {BuildSpool, 3806, {-261, 75, -35}},     // x = -260.50002
        {BuildSpool, 683, {-151, -299, 261}},    // x = -151.49997
        {BuildSpool, 3653, {-430, 225, -412}},   // y = 224.50005
        {BuildSphere, 1608, {-299, 180, 359}},   // x = -298.50007
        {BuildTorus, 3735, {619, -249, 373}},    // x = 618.50011
    };
    for (const ClosePoint& c : cases) {
        // Rebuilt for each case, since Model may still hold the previous case's shape.
        c.build();
        EXPECT_EQ(Model[c.index], c.stored) << "entry " << c.index;
    }
}

TEST(ShapeRounding, RepeatedPointsAreKept)
{
    BuildSphere();
    EXPECT_EQ(Model[47], (Point3{-6, -1, -500}));
    // 111 is 47 + 64, the same place in the next run. Such repeats are why the sphere has 4074
    // distinct points out of 4096.
    EXPECT_EQ(Model[111], Model[47]);
    EXPECT_EQ(Model[15], (Point3{35, 4, 499}));
    EXPECT_EQ(Model[4047], Model[15]);
    BuildSpool();
    EXPECT_EQ(Model[62], (Point3{-497, -51, 421}));
    EXPECT_EQ(Model[63], Model[62]);
    EXPECT_EQ(Model[381], (Point3{-411, -282, 420}));
    EXPECT_EQ(Model[384], Model[381]);
}

TEST(BuildShape, PicksTheShapeFromOneRandomNumber)
{
    for (uint32_t seed = 0; seed < 40; ++seed) {
        RandSeed = seed;
        const int expected = Random(4) + 1;
        const uint32_t after_one_draw = RandSeed;

        // Rewinding the seed lets BuildShape make the same draw that produced expected.
        RandSeed = seed;
        AngleX = 10;
        BuildShape();
        ASSERT_EQ(ShapeNumber, expected) << "seed " << seed;
        EXPECT_EQ(RandSeed, after_one_draw) << "BuildShape takes exactly one random number";
        EXPECT_EQ(ViewDistance, Shapes[expected - 1].view_distance);
        // The view distance alone can't tell sphere from spool, both 4000, but entry 2048 differs
        // in all four shapes.
        EXPECT_EQ(Model[2048], Shapes[expected - 1].at_2048);
        EXPECT_EQ(AngleX, 10) << "the angles are not reset";
    }
}

}  // namespace
