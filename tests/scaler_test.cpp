// Sharp scaling: every page pixel the same weight, blends only at its edges.
#include "platform/palette.h"
#include "platform/scaler.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <vector>

namespace {

struct AxisCase {
    int page, output;
};

const AxisCase AxisCases[] = {{350, 350},  {350, 480},  {350, 700},  {350, 960},  {350, 1200}, {640, 640},
                              {640, 1280}, {640, 1281}, {640, 1600}, {640, 1919}, {350, 2399}};

// The weight of each page pixel summed over the output pixels, in FullWeight units.
std::vector<int> WeightsOf(const AreaAxis& axis, int page)
{
    std::vector<int> weights(static_cast<size_t>(page), 0);
    for (const AreaTap& tap : axis.taps) {
        weights[tap.source] += tap.weight;
        if (tap.weight < FullWeight)
            weights[tap.source + 1] += FullWeight - tap.weight;
    }
    return weights;
}

TEST(Scaler, EveryPagePixelHasTheSameWeight)
{
    for (const AxisCase& c : AxisCases) {
        SCOPED_TRACE(std::to_string(c.page) + " onto " + std::to_string(c.output));
        const AreaAxis axis = MakeAreaAxis(c.page, c.output);
        const double exact = static_cast<double>(c.output) / c.page * FullWeight;
        for (int weight : WeightsOf(axis, c.page))
            ASSERT_NEAR(weight, exact, 1.0) << "within one 256th of an output pixel";
    }
}

TEST(Scaler, EachPagePixelGetsTheWholeFactorAndBlendsOnlyAtItsEdges)
{
    for (const AxisCase& c : AxisCases) {
        SCOPED_TRACE(std::to_string(c.page) + " onto " + std::to_string(c.output));
        const AreaAxis axis = MakeAreaAxis(c.page, c.output);
        const int whole = c.output / c.page;
        for (int x = 0; x < c.page; ++x) {
            int full = 0;
            for (int j = axis.first_output[x]; j <= axis.last_output[x]; ++j) {
                const AreaTap tap = axis.taps[j];
                const bool blended = tap.weight != FullWeight;
                full += tap.source == x && !blended;
                if (blended) {
                    ASSERT_TRUE(j == axis.first_output[x] || j == axis.last_output[x]) << "pixel " << x << " at " << j;
                }
            }
            // A whole factor fits every pixel; beyond it, part of the fraction can take a whole row.
            ASSERT_GE(full, whole - 1) << "pixel " << x;
            ASSERT_LE(axis.last_output[x] - axis.first_output[x] + 1, whole + 2) << "pixel " << x;
            if (c.output % c.page == 0) {
                ASSERT_EQ(full, whole) << "pixel " << x;
            }
        }
    }
}

TEST(Scaler, ColoursOutsideThePaletteOnlyAtALitPixelsEdges)
{
    std::vector<uint8_t> page(640 * 350, 0);
    page[100 * 640 + 200] = 15;
    page[101 * 640 + 201] = 7;
    page[0] = 8;
    page[349 * 640 + 639] = 12;
    const SharpPicture picture = MakeSharpPicture(3, 5, 1280, 960);
    std::vector<uint32_t> output(1290u * 970u, 0x123456);
    PaintSharpPicture(picture, page.data(), output.data(), 1290);
    const std::set<uint32_t> palette(std::begin(StandardPalette), std::end(StandardPalette));
    long blended = 0;
    for (int y = 0; y < 970; ++y)
        for (int x = 0; x < 1290; ++x) {
            const uint32_t colour = output[static_cast<size_t>(y) * 1290 + x];
            const bool inside = x >= 3 && x < 1283 && y >= 5 && y < 965;
            EXPECT_EQ(colour == 0x123456, !inside) << x << ", " << y;
            blended += inside && palette.count(colour) == 0;
        }
    EXPECT_GT(blended, 0);
    EXPECT_LE(blended, 4 * 2 * 2) << "the edge rows of each lit pixel, two columns each";

    // Painting one pixel again gives the same as painting all.
    std::vector<uint32_t> again = output;
    page[100 * 640 + 200] = 0;
    PaintSharpPixel(picture, page.data(), 200, 100, again.data(), 1290);
    page[100 * 640 + 200] = 15;
    PaintSharpPixel(picture, page.data(), 200, 100, again.data(), 1290);
    EXPECT_EQ(again, output);
}

TEST(Scaler, BlendsChannelByChannel)
{
    EXPECT_EQ(BlendColours(0xFFFFFF, 0x000000, FullWeight), 0xFFFFFFu);
    EXPECT_EQ(BlendColours(0xFFFFFF, 0x000000, 0), 0x000000u);
    EXPECT_EQ(BlendColours(0xFF8000, 0x000000, FullWeight / 2), 0x804000u);
    EXPECT_EQ(BlendColours(0xAAAAAA, 0x555555, FullWeight / 2), 0x808080u);
}

}  // namespace
