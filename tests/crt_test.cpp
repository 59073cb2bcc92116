// scaling = crt: the properties of the monitor's picture, at the sizes users meet (1080p and
// 1440p full screen, the least size that shows scanlines, 4K), and the exact bytes of a fixed page.
#include "platform/presentation/letterbox.h"
#include "platform/presentation/scaler.h"
#include "platform/services/page.h"
#include "support/crt_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

struct Size {
    int width, height;
};

const Size Sizes[] = {{1400, 1050}, {1440, 1080}, {1920, 1440}, {2880, 2160}};

std::string Named(Size size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

using Page = std::vector<uint8_t>;

Page Blank() { return Page(PageSize, 0); }

struct Picture {
    int width, height;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Red, green and blue summed.
    int Light(int x, int y) const
    {
        const uint32_t p = At(x, y);
        return static_cast<int>((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF));
    }
};

Picture Painted(const Page& page, Size size)
{
    const CrtPicture crt = MakeCrtPicture(0, 0, size.width, size.height);
    Picture picture{size.width, size.height, std::vector<uint32_t>(static_cast<size_t>(size.width) * size.height, 7)};
    PaintCrtPicture(crt, page.data(), picture.pixels.data(), size.width);
    return picture;
}

// Where the centre of page line y (column x) falls, in output pixels from the top (left).
double LineCentre(int y, Size size) { return (y + 0.5) * size.height / PageHeight; }
double ColumnCentre(int x, Size size) { return (x + 0.5) * size.width / PageWidth; }
double Pitch(Size size) { return static_cast<double>(size.height) / PageHeight; }

const uint8_t Greys[] = {8, 7, 15};  // dark grey, light grey, white: the demo's three depths

// A page pixel alone puts its light on its own scanline: the light's centre is the line's centre
// and the pixel's, and the brightest row is the one the line's centre falls in.
TEST(Crt, EveryLitPixelsLightIsCentredOnItsOwnScanline)
{
    const struct {
        int x, y;
    } points[] = {{320, 175}, {1, 1}, {638, 348}, {101, 33}, {517, 290}};
    for (const Size size : Sizes) {
        for (const auto point : points) {
            for (const uint8_t grey : Greys) {
                SCOPED_TRACE(Named(size) + " pixel " + std::to_string(point.x) + "," + std::to_string(point.y) +
                             " colour " + std::to_string(grey));
                Page page = Blank();
                page[point.y * PageWidth + point.x] = grey;
                const Picture picture = Painted(page, size);
                double total = 0, rows = 0, columns = 0;
                int brightest_row = -1, brightest = -1;
                for (int j = 0; j < size.height; ++j) {
                    int row_light = 0;
                    for (int i = 0; i < size.width; ++i) {
                        const int light = picture.Light(i, j);
                        row_light += light;
                        total += light;
                        rows += light * (j + 0.5);
                        columns += light * (i + 0.5);
                    }
                    if (row_light > brightest) {
                        brightest = row_light;
                        brightest_row = j;
                    }
                }
                ASSERT_GT(total, 0);
                EXPECT_NEAR(rows / total, LineCentre(point.y, size), 0.25);
                EXPECT_NEAR(columns / total, ColumnCentre(point.x, size), 0.5);
                EXPECT_EQ(brightest_row, static_cast<int>(LineCentre(point.y, size)));
            }
        }
    }
}

// However bright the lines around them, the rows from one black line's centre to the next
// line's are black: the gap between scanlines is the beam's, not a blur's.
TEST(Crt, BetweenTwoBlackScanlinesTheOutputIsBlack)
{
    for (const Size size : Sizes) {
        for (const int y : {0, 57, 174, 348}) {
            SCOPED_TRACE(Named(size) + " lines " + std::to_string(y) + " and " + std::to_string(y + 1));
            Page page(PageSize, 15);
            std::fill(page.begin() + y * PageWidth, page.begin() + (y + 2) * PageWidth, 0);
            const Picture picture = Painted(page, size);
            int black_rows = 0;
            for (int j = 0; j < size.height; ++j) {
                if (j + 0.5 < LineCentre(y, size) || j + 0.5 > LineCentre(y + 1, size))
                    continue;
                ++black_rows;
                for (int i = 0; i < size.width; ++i)
                    ASSERT_EQ(picture.At(i, j), 0u) << "row " << j << " column " << i;
            }
            EXPECT_GE(black_rows, 3) << "a line pitch is 3 rows or more";
        }
    }
}

// The light a point gives grows with its grey, and at every output pixel the three greys keep
// their order in each channel.
TEST(Crt, LightGrowsWithGreyAndTheGreysStayInOrder)
{
    for (const Size size : Sizes) {
        SCOPED_TRACE(Named(size));
        std::vector<Picture> pictures;
        for (const uint8_t grey : Greys) {
            Page page = Blank();
            page[200 * PageWidth + 300] = grey;
            page[200 * PageWidth + 301] = grey;  // and a run of the same grey across
            page[100 * PageWidth + 400] = grey;
            pictures.push_back(Painted(page, size));
        }
        long totals[3] = {};
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < size.height; ++j)
                for (int i = 0; i < size.width; ++i)
                    totals[k] += pictures[static_cast<size_t>(k)].Light(i, j);
        EXPECT_LT(totals[0], totals[1]);
        EXPECT_LT(totals[1], totals[2]);
        for (int j = 0; j < size.height; ++j) {
            for (int i = 0; i < size.width; ++i) {
                for (const int shift : {16, 8, 0}) {
                    const auto channel = [&](int k) { return pictures[static_cast<size_t>(k)].At(i, j) >> shift & 0xFF; };
                    ASSERT_LE(channel(0), channel(1)) << "at " << i << "," << j;
                    ASSERT_LE(channel(1), channel(2)) << "at " << i << "," << j;
                }
            }
        }
    }
}

// A bright line blooms into the gap, a dark one stays thin, and no line lights a row three
// quarters of a line pitch or more from its centre (white's beam radius): an unlit line there
// stays dark.
TEST(Crt, UnlitLinesStayDarkBeyondTheBloomRadius)
{
    for (const Size size : Sizes) {
        SCOPED_TRACE(Named(size));
        const int y = 120;
        int reach[3] = {};  // rows lit, by grey
        for (int k = 0; k < 3; ++k) {
            Page page = Blank();
            std::fill(page.begin() + y * PageWidth, page.begin() + (y + 1) * PageWidth, Greys[k]);
            const Picture picture = Painted(page, size);
            for (int j = 0; j < size.height; ++j) {
                const double distance = std::abs(j + 0.5 - LineCentre(y, size)) / Pitch(size);
                bool lit = false;
                for (int i = 0; i < size.width; ++i)
                    lit = lit || picture.At(i, j) != 0;
                reach[k] += lit;
                if (distance >= 0.75) {
                    ASSERT_FALSE(lit) << "row " << j << ", " << distance << " pitches away";
                }
            }
        }
        EXPECT_LT(reach[0], reach[2]) << "white blooms wider than dark grey";
        EXPECT_LE(reach[0], reach[1]);
    }
}

// Below 3 rows a page line the window shows crt as sharp and says so; from 1050 rows, crt.
TEST(Crt, FallsBackToSharpBelowThreeRowsALine)
{
    DriverSettings settings;
    settings.scaling = ScalingMode::Crt;
    const struct {
        int width, height;
        bool crt;
    } cases[] = {{1280, 960, false}, {1399, 1049, false}, {1920, 1049, false}, {1400, 1050, true},
                 {1920, 1080, true}, {1920, 1440, true},  {3840, 2160, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Letterbox box;
        LayOutLetterbox(box, settings, c.width, c.height, true);
        EXPECT_EQ(box.crt, c.crt);
        EXPECT_EQ(box.sharp, !c.crt);
        EXPECT_EQ(box.crt_shown_sharp, !c.crt);
    }
    EXPECT_EQ(CrtFallbackLine(960), "scaling = crt needs 1050 rows (3 a page line) to show its scanlines; in 960 it "
                                    "is shown sharp");
}

// Painting only what changed leaves the same picture as painting it whole, over sequences of
// pages with every colour, runs and single points.
TEST(Crt, PaintingTheChangesGivesTheWholePicture)
{
    std::mt19937 random(34);
    for (const Size size : {Size{1400, 1050}, Size{1440, 1080}, Size{1920, 1440}}) {
        SCOPED_TRACE(Named(size));
        const CrtPicture crt = MakeCrtPicture(3, 2, size.width, size.height);
        const int pitch = size.width + 5;
        std::vector<uint32_t> changed(static_cast<size_t>(pitch) * (size.height + 4), 0x123456);
        std::vector<uint32_t> whole = changed;
        Page before = Blank(), page = Blank();
        PaintCrtPicture(crt, before.data(), changed.data(), pitch);
        for (int step = 0; step < 12; ++step) {
            for (int n = 0; n < 600; ++n) {
                const int at = static_cast<int>(random() % PageSize);
                const int run = static_cast<int>(random() % 4) + 1;
                const auto colour = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random() % 16);
                for (int k = 0; k < run && at + k < PageSize; ++k)
                    page[static_cast<size_t>(at + k)] = colour;
            }
            page[0] = static_cast<uint8_t>(step % 16);  // the corners
            page[PageSize - 1] = static_cast<uint8_t>(15 - step % 16);
            PaintCrtChanges(crt, page.data(), before.data(), changed.data(), pitch);
            PaintCrtPicture(crt, page.data(), whole.data(), pitch);
            ASSERT_EQ(changed, whole) << "step " << step;
            before = page;
        }
    }
}

// The canvas's words are the same picture, red first in memory and opaque.
TEST(Crt, TheCanvasWordsAreTheSamePicture)
{
    Page page = Blank();
    for (int i = 0; i < PageSize; i += 37)
        page[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 16);
    const Size size{1440, 1080};
    const Picture xrgb = Painted(page, size);
    const CrtPicture crt = MakeCrtPicture(0, 0, size.width, size.height, CrtWords::CanvasRgba);
    std::vector<uint32_t> rgba(xrgb.pixels.size());
    PaintCrtPicture(crt, page.data(), rgba.data(), size.width);
    for (size_t i = 0; i < rgba.size(); ++i) {
        const uint32_t p = xrgb.pixels[i];
        ASSERT_EQ(rgba[i], 0xFF000000 | (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF)) << i;
    }
}

// The exact bytes of the fixture page: the same in every build and on every processor, and
// what the window, the page and the Windows window show for it (their tests check the same sums).
TEST(Crt, TheFixturePagesPictureHasItsKnownBytes)
{
    const Page page = CrtFixturePage();
    for (const CrtFixtureSum& fixture : CrtFixtureSums) {
        SCOPED_TRACE(std::to_string(fixture.width) + "x" + std::to_string(fixture.height));
        const Picture picture = Painted(page, {fixture.width, fixture.height});
        EXPECT_EQ(CrtPictureSum(picture.pixels.data(), fixture.width, fixture.height, fixture.width), fixture.sum);
    }
}

}  // namespace
