// A copy of the window's pixels brought up to date from the page pixels that changed alone.
#include "platform/presentation/letterbox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A page with points of every colour, runs and neighbours, different for each `seed`.
std::vector<uint8_t> PointsPage(uint32_t seed)
{
    std::vector<uint8_t> page(PageSize, 0);
    uint32_t state = seed * 2654435761u + 1;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1664525u + 1013904223u;
        const int at = static_cast<int>(state >> 8) % PageSize;
        const int run = 1 + static_cast<int>(state & 3);  // up to four side by side
        for (int j = 0; j < run && at + j < PageSize; ++j)
            page[static_cast<size_t>(at + j)] = static_cast<uint8_t>(1 + (state >> 4) % 15);
    }
    return page;
}

}  // namespace

// The copy ends as the window's own pixels for the new page, also where sharp scaling blends a
// changed pixel into its unchanged neighbour's window pixels, and the page it shows is the new one.
TEST(Letterbox, CopyingTheChangedPagePixelsGivesTheWholePicture)
{
    const struct {
        int width, height;
        AspectMode aspect;
        ScalingMode scaling;
    } cases[] = {
        {1280, 960, AspectMode::Crt, ScalingMode::Sharp},      // 2 by 2.74: blended rows
        {1000, 750, AspectMode::Crt, ScalingMode::Sharp},      // blended columns and rows
        {1366, 768, AspectMode::Crt, ScalingMode::Sharp},      // bars at the sides
        {1280, 960, AspectMode::Crt, ScalingMode::Nearest},
        {1280, 1024, AspectMode::Crt, ScalingMode::Integer},   // bars above and below
        {1300, 720, AspectMode::Square, ScalingMode::Sharp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " scaling " +
                     std::to_string(static_cast<int>(c.scaling)));
        DriverSettings settings;
        settings.aspect = c.aspect;
        settings.scaling = c.scaling;
        Letterbox box;
        LayOutLetterbox(box, settings, c.width, c.height, true);
        const size_t pixels = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
        std::vector<uint8_t> shown = PointsPage(1);
        std::vector<uint32_t> copy(pixels), window(pixels);
        PaintLetterbox(box, shown.data(), copy.data(), c.width);
        for (uint32_t seed = 2; seed < 5; ++seed) {  // several pages on, as a buffer the compositor held
            const std::vector<uint8_t> page = PointsPage(seed);
            PaintLetterbox(box, page.data(), window.data(), c.width);
            ASSERT_TRUE(CopyChangedPagePixels(box, page.data(), shown.data(), window.data(), c.width, copy.data(),
                                              c.width, 0));
            EXPECT_EQ(shown, page);
            size_t differing = 0;
            for (size_t i = 0; i < pixels; ++i)
                differing += copy[i] != window[i];
            EXPECT_EQ(differing, 0u) << "after page " << seed;
        }
    }
}

// The bits asked for are added to every word copied; crt's glow and a reduced picture reach
// further than a page pixel's own window pixels, and are left to a whole copy.
TEST(Letterbox, CopyingTheChangedPagePixelsAddsItsBitsAndKnowsWhereItCannot)
{
    DriverSettings settings;
    Letterbox box;
    LayOutLetterbox(box, settings, 1280, 960, true);
    std::vector<uint8_t> shown(PageSize, 0), page(PageSize, 0);
    page[PageWidth * 100 + 200] = 15;
    std::vector<uint32_t> window(1280 * 960, 0), copy(1280 * 960, 0);
    PaintLetterbox(box, page.data(), window.data(), 1280);
    ASSERT_TRUE(CopyChangedPagePixels(box, page.data(), shown.data(), window.data(), 1280, copy.data(), 1280, 0xFF000000));
    const int row = box.row_start[100], column = box.column_start[200];
    EXPECT_EQ(copy[static_cast<size_t>(row) * 1280 + static_cast<size_t>(column)], 0xFFFFFFFFu);
    EXPECT_EQ(copy[0], 0u) << "a pixel of an unchanged page pixel";

    settings.scaling = ScalingMode::Crt;
    LayOutLetterbox(box, settings, 1440, 1080, true);
    ASSERT_TRUE(box.crt);
    EXPECT_FALSE(CopyChangedPagePixels(box, page.data(), shown.data(), window.data(), 1280, copy.data(), 1280, 0));
    settings.scaling = ScalingMode::Sharp;
    LayOutLetterbox(box, settings, 320, 240, true);
    ASSERT_TRUE(box.reduced);
    EXPECT_FALSE(CopyChangedPagePixels(box, page.data(), shown.data(), window.data(), 320, copy.data(), 320, 0));
}
