// Sharp scaling: every page pixel the same weight, blends only at its edges.
#include "platform/services/palette.h"
#include "platform/presentation/nearest.h"
#include "platform/presentation/scaler.h"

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

// Nearest scaling: each output pixel shows the page pixel its position scaled down to the page
// falls in, and the page pixels' runs of output pixels tile the output in order.
TEST(Nearest, EachOutputPixelShowsThePagePixelItsPositionFallsIn)
{
    const struct {
        int page, output;
    } cases[] = {{350, 350}, {350, 480}, {350, 700}, {350, 960}, {350, 2400}, {350, 100},
                 {640, 1000}, {640, 1280}, {640, 1600}, {640, 300}, {640, 5120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + " onto " + std::to_string(c.output));
        EXPECT_EQ(NearestFirst(0, c.page, c.output), 0);
        EXPECT_EQ(NearestFirst(c.page, c.page, c.output), c.output);
        for (int i = 0; i < c.output; ++i) {
            const int source = NearestSource(i, c.page, c.output);
            ASSERT_LE(double(source) / c.page, double(i) / c.output);
            ASSERT_GT(double(source + 1) / c.page, double(i) / c.output);
            ASSERT_LE(NearestFirst(source, c.page, c.output), i);
            ASSERT_GT(NearestFirst(source + 1, c.page, c.output), i);
        }
    }
    // At 960 rows, the first rows: page row 0 in three, then 1 in three, then 2 in two.
    EXPECT_EQ(NearestFirst(1, 350, 960), 3);
    EXPECT_EQ(NearestFirst(2, 350, 960), 6);
    EXPECT_EQ(NearestFirst(3, 350, 960), 9);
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

// A page changed pixel by pixel, each painted as it changes, against the new page painted whole:
// at whole and fractional factors, where columns show one page column alone and where they blend,
// with the colours of a canvas (an opaque alpha byte, red in the low byte).
TEST(Scaler, PaintingChangedPixelsGivesTheWholePicture)
{
    uint32_t canvas_colours[16];
    for (int i = 0; i < 16; ++i)
        canvas_colours[i] = 0xFF000000 | (StandardPalette[i] & 0xFF) << 16 | (StandardPalette[i] & 0xFF00) |
                            (StandardPalette[i] >> 16 & 0xFF);
    const struct {
        int width, height;
        const uint32_t* colours;
    } Sizes[] = {{1280, 960, StandardPalette}, {1281, 961, StandardPalette}, {1600, 1200, StandardPalette},
                 {640, 350, StandardPalette},  {1280, 960, canvas_colours},   {1919, 1439, canvas_colours}};
    for (const auto& size : Sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const SharpPicture picture = MakeSharpPicture(0, 0, size.width, size.height, size.colours);
        std::vector<uint8_t> page(640 * 350, 0);
        std::vector<uint32_t> painted(static_cast<size_t>(size.width) * size.height);
        PaintSharpPicture(picture, page.data(), painted.data(), size.width);
        uint32_t state = 1;
        for (int change = 0; change < 3000; ++change) {
            state = state * 1664525u + 1013904223u;
            // Clusters of lit pixels, so that neighbours of every colour meet.
            const int x = static_cast<int>(state >> 8) % 40 + 300, y = static_cast<int>(state >> 20) % 30 + 150;
            page[y * 640 + x] = static_cast<uint8_t>((state >> 4) % 16);
            PaintSharpPixel(picture, page.data(), x, y, painted.data(), size.width);
        }
        page[0] = 15;  // and the picture's corners
        PaintSharpPixel(picture, page.data(), 0, 0, painted.data(), size.width);
        page[640 * 350 - 1] = 7;
        PaintSharpPixel(picture, page.data(), 639, 349, painted.data(), size.width);
        std::vector<uint32_t> whole(painted.size());
        PaintSharpPicture(picture, page.data(), whole.data(), size.width);
        ASSERT_EQ(painted, whole);
        if (size.colours == canvas_colours) {
            for (uint32_t colour : whole)
                ASSERT_EQ(colour >> 24, 0xFFu) << "opaque everywhere";
        }
    }
}

TEST(Scaler, BlendsChannelByChannel)
{
    EXPECT_EQ(BlendColours(0xFFFFFF, 0x000000, FullWeight), 0xFFFFFFu);
    EXPECT_EQ(BlendColours(0xFFFFFF, 0x000000, 0), 0x000000u);
    EXPECT_EQ(BlendColours(0xFF8000, 0x000000, FullWeight / 2), 0x804000u);
    EXPECT_EQ(BlendColours(0xAAAAAA, 0x555555, FullWeight / 2), 0x808080u);
    EXPECT_EQ(BlendColours(0xFF0080FF, 0xFF000000, FullWeight / 2), 0xFF004080u) << "the alpha both have";
    EXPECT_EQ(BlendColours(0xFF0080FF, 0x00000000, FullWeight / 2), 0x00004080u);
}

// The window and the web page put the picture where this says, for every size.
TEST(Scaler, FitsThePictureCentredAtItsAspect)
{
    const struct {
        int width, height;
        bool four_by_three, whole_vertical_factor;
        PictureRect fitted;
    } Cases[] = {
        {1280, 960, true, false, {0, 0, 1280, 960}},    {1920, 1080, true, false, {240, 0, 1440, 1080}},
        {1024, 768, true, true, {45, 34, 933, 700}},    {1000, 2000, true, false, {0, 625, 1000, 750}},
        {1280, 700, false, false, {0, 0, 1280, 700}},   {1280, 1000, false, true, {0, 150, 1280, 700}},
        {300, 200, true, true, {17, 0, 266, 200}},  // too small for a whole factor: as large as fits
        {1, 1, true, false, {0, 0, 1, 0}},
    };
    for (const auto& c : Cases) {
        const PictureRect got = FitPicture(c.width, c.height, c.four_by_three, c.whole_vertical_factor);
        EXPECT_EQ(std::vector<int>({got.left, got.top, got.width, got.height}),
                  std::vector<int>({c.fitted.left, c.fitted.top, c.fitted.width, c.fitted.height}))
            << c.width << "x" << c.height;
    }
}

}  // namespace
