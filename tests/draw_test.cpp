/*
 * Sets the scene globals by hand, runs DrawModel and checks what it leaves behind: the offsets in
 * ScreenPoints, the colours in PointColour and the plotted pixels that the support code records in
 * PixelCalls. The globals outlive a test, so the fixture sets the view before each one and the
 * helpers set points and angles before each draw. The expected numbers pin down rounding to even,
 * wrapping to 16 bits and hiding.
 */
#include "geometry/draw.h"
#include "geometry/scene.h"
#include "geometry/shapes.h"
#include "support/recording_pixels.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// A plotted pixel is the centre plus the offset, so offset -125 gives x = 320 - 125 = 195. The
// rows without a pixel are the ones with colour 0, yet their offsets are still checked.
struct ProjectionCase {
    Point3 model;
    // 64 is a quarter turn: turning {500, 0, 0} by 64 about z gives the same result as {0, 500, 0}
    // unturned.
    int angle_x, angle_y, angle_z;
    uint16_t colour;
    int16_t offset_x, offset_y;
    std::optional<PixelCall> pixel;
};

// One point of the sphere's viewing distance at a time.
class DrawModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        PixelCalls.clear();
        // With no rotation the divisor is 8z - 4000, so z = 250 gives -2000, and x = 300 lands at
        // 1000 * 300 / -2000 = -150.
        ViewDistance = 4000;
        Focal = 1000;
        CenterX = 320;
        CenterY = 175;
    }

    void DrawOnePoint(Point3 point, int x, int y, int z) { DrawCopies(point, 1, x, y, z); }

    void DrawCopies(Point3 point, int copies, int x, int y, int z)
    {
        // Points are numbered from 1, and NumPoints is the last index used.
        for (int n = 1; n <= copies; ++n)
            Model[n] = point;
        NumPoints = static_cast<int16_t>(copies);
        AngleX = x;
        AngleY = y;
        AngleZ = z;
        DrawModel();
    }
};

TEST_F(DrawModelTest, ProjectionTable)
{
    const ProjectionCase cases[] = {
        {{500, 0, 0}, 0, 0, 0, 8, -125, 0, PixelCall{195, 175, 8}},
        {{-500, 0, 0}, 0, 0, 0, 8, 125, 0, PixelCall{445, 175, 8}},
        {{0, 500, 0}, 0, 0, 0, 8, 0, -112, PixelCall{320, 63, 8}},  // -112.5 to even
        {{300, 200, 250}, 0, 0, 0, 15, -150, -90, PixelCall{170, 85, 15}},
        {{0, 0, 500}, 0, 0, 0, 0, 0, 0, std::nullopt},  // at the eye: hidden, divisor replaced by 1
        {{0, 0, -500}, 0, 0, 0, 0, 0, 0, std::nullopt},
        {{0, 0, 500}, 64, 0, 0, 8, 0, 112, PixelCall{320, 287, 8}},  // 112.5 to even
        {{500, 0, 0}, 0, 64, 0, 0, 0, 0, std::nullopt},
        {{500, 0, 0}, 0, 0, 64, 8, 0, -112, PixelCall{320, 63, 8}},
        {{0, 96, 4}, 1, 0, 0, 8, 0, -22, PixelCall{320, 153, 8}},      // d = 50
        {{0, 32, 243}, 1, 0, 0, 7, 0, -12, PixelCall{320, 163, 7}},    // d = 1950
        {{0, -32, -243}, 1, 0, 0, 0, 0, 4, std::nullopt},              // d = -1950
        {{10, 0, 499}, 0, 0, 0, 15, -1250, 0, PixelCall{-930, 175, 15}},
        {{300, 0, 499}, 0, 0, 0, 15, 28036, 0, PixelCall{28356, 175, 15}},  // -37500 wrapped
        {{100, 50, 600}, 0, 0, 0, 0, -31072, -20536, std::nullopt},        // 100000 and 45000 wrapped
        {{-459, -93, -175}, 0, 0, 0, 8, 85, 15, PixelCall{405, 190, 8}},  // lies 2^-60 below 15.5
        {{0, 3, 275}, 0, 0, 0, 15, 0, -1, PixelCall{320, 174, 15}},       // lies 2^-63 above -1.5
        {{0, 5, 275}, 0, 0, 0, 15, 0, -2, PixelCall{320, 173, 15}},       // exactly -2.5
    };
    // Five copies: the first four are projected together where the processor allows, the fifth
    // alone.
    constexpr int Copies = 5;
    for (const ProjectionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "point (" << c.model.x << ", " << c.model.y << ", " << c.model.z
                                        << ") at angles " << c.angle_x << ", " << c.angle_y << ", " << c.angle_z);
        // SetUp runs once per test, not per row, so the previous row's pixels have to be dropped
        // here.
        PixelCalls.clear();
        DrawCopies(c.model, Copies, c.angle_x, c.angle_y, c.angle_z);
        for (int n = 1; n <= Copies; ++n) {
            SCOPED_TRACE(testing::Message() << "copy " << n);
            EXPECT_EQ(PointColour[n], c.colour);
            EXPECT_EQ(ScreenPoints[n].x, c.offset_x);
            EXPECT_EQ(ScreenPoints[n].y, c.offset_y);
        }
        // A hidden point gives a count of 0 and so an empty list; value_or only supplies a
        // placeholder to construct it.
        const std::vector<PixelCall> expected(c.pixel ? Copies : 0, c.pixel.value_or(PixelCall{}));
        EXPECT_EQ(PixelCalls, expected);
    }
}

TEST_F(DrawModelTest, QuotientBeyondThirtyTwoBitsKeepsItsLowBits)
{
    // The sphere's point 3764 at these angles lies 2^-18 in front of the eye: the horizontal
    // quotient is 6453528500, whose low 16 bits are 1972.
    BuildSphere();
    ASSERT_EQ(Model[3764].x, 217);
    DrawOnePoint(Model[3764], 139, 15, 165);
    // 6453528500 = 98473 * 65536 + 1972, and the pixel is then 320 + 1972 = 2292.
    EXPECT_EQ(ScreenPoints[1].x, 1972);
    ASSERT_EQ(PixelCalls.size(), 1u);
    EXPECT_EQ(PixelCalls[0].x, 2292);
    EXPECT_EQ(PixelCalls[0].colour, 15);
}

TEST_F(DrawModelTest, PlotsInIndexOrderAndLeavesHigherEntriesAlone)
{
    Model[1] = {500, 0, 0};
    Model[2] = {0, 0, 500};   // hidden
    Model[3] = {-500, 0, 0};
    // Markers one past NumPoints, which a loop running too far would overwrite.
    ScreenPoints[4] = {7, 7, 7};
    PointColour[4] = 99;
    NumPoints = 3;
    AngleX = AngleY = AngleZ = 0;
    DrawModel();
    const std::vector<PixelCall> expected = {{195, 175, 8}, {445, 175, 8}};
    EXPECT_EQ(PixelCalls, expected);
    EXPECT_EQ(ScreenPoints[4].x, 7);
    EXPECT_EQ(PointColour[4], 99);
}

}  // namespace
