#include "platform/services/page.h"
#include "platform/terminal/braille.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct LayoutCase {
    int columns, rows;
    AspectMode aspect;
    int dot_width, dot_height, left, top, cell_columns, cell_rows;
};

TEST(Braille, ThePictureFitsTheTerminalWithItsAspect)
{
    const LayoutCase cases[] = {
        {200, 60, AspectMode::Crt, 320, 240, 20, 0, 160, 60},      // height decides
        {80, 24, AspectMode::Crt, 128, 96, 8, 0, 64, 24},
        {100, 60, AspectMode::Crt, 200, 150, 0, 11, 100, 38},     // width decides
        {320, 88, AspectMode::Square, 640, 350, 0, 0, 320, 88},   // one dot a pixel
        {200, 60, AspectMode::Square, 399, 218, 0, 2, 200, 55},
        {640, 200, AspectMode::Crt, 469, 352, 202, 56, 235, 88},  // no more dot rows than pixel rows
        {10000, 10000, AspectMode::Square, 640, 350, 4840, 4956, 320, 88},  // the page's size, centred
        {65535, 65535, AspectMode::Crt, 469, 352, 32650, 32723, 235, 88},
        {1, 1, AspectMode::Crt, 1, 1, 0, 0, 1, 1},
    };
    for (const LayoutCase& c : cases) {
        const BrailleLayout layout = MakeBrailleLayout(c.columns, c.rows, c.aspect);
        SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
        EXPECT_EQ(layout.dot_width, c.dot_width);
        EXPECT_EQ(layout.dot_height, c.dot_height);
        EXPECT_EQ(layout.left, c.left);
        EXPECT_EQ(layout.top, c.top);
        EXPECT_EQ(layout.cell_columns, c.cell_columns);
        EXPECT_EQ(layout.cell_rows, c.cell_rows);
        EXPECT_LE(layout.left + layout.cell_columns, c.columns);
        EXPECT_LE(layout.top + layout.cell_rows, c.rows);
    }
}

class BrailleCellsTest : public testing::Test {
protected:
    void Light(int x, int y, uint8_t colour) { page_[y * PageWidth + x] = colour; }
    BrailleCells Encode(const BrailleLayout& layout)
    {
        BrailleCells cells;
        EncodeBraille(page_.data(), layout, cells);
        return cells;
    }
    std::vector<uint8_t> page_ = std::vector<uint8_t>(PageSize, 0);
};

TEST_F(BrailleCellsTest, EachDotOfACellHasItsBit)
{
    const BrailleLayout full = MakeBrailleLayout(320, 88, AspectMode::Square);  // pixel = dot
    const struct {
        int x, y;
        uint8_t bit;
    } dots[] = {{0, 0, 0x01}, {0, 1, 0x02}, {0, 2, 0x04}, {1, 0, 0x08}, {1, 1, 0x10}, {1, 2, 0x20}, {0, 3, 0x40}, {1, 3, 0x80}};
    for (const auto& dot : dots) {
        std::fill(page_.begin(), page_.end(), 0);
        Light(dot.x + 2, dot.y + 4, 15);  // in the cell at column 1, row 1
        const BrailleCells cells = Encode(full);
        EXPECT_EQ(cells.dots[1 * full.cell_columns + 1], dot.bit);
        EXPECT_EQ(cells.colour[1 * full.cell_columns + 1], 15);
        EXPECT_EQ(std::count(cells.dots.begin(), cells.dots.end(), 0), static_cast<long>(cells.dots.size()) - 1);
    }
}

TEST_F(BrailleCellsTest, SmallPicturesKeepSinglePixelsAndTheBrightestColour)
{
    const BrailleLayout small = MakeBrailleLayout(80, 24, AspectMode::Crt);  // 128x96 dots: 5x3.6 pixels a dot
    Light(639, 349, 8);   // the last pixel still lights the last dot
    Light(0, 0, 8);
    Light(4, 3, 7);       // under the same dot as (0, 0), brighter
    Light(2, 1, 8);
    Light(3, 3, 8);       // its centre is still on dot row 0
    const BrailleCells cells = Encode(small);
    EXPECT_EQ(cells.dots[0], 0x01);
    EXPECT_EQ(cells.colour[0], 7);
    EXPECT_EQ(cells.dots.back(), 0x80);
    EXPECT_EQ(cells.colour.back(), 8);
    Light(5, 0, 15);  // the next dot to the right, in the same cell
    EXPECT_EQ(Encode(small).dots[0], 0x09);
    EXPECT_EQ(Encode(small).colour[0], 15);
}

TEST_F(BrailleCellsTest, AHugeTerminalGetsOneDotAPixel)
{
    const BrailleLayout huge = MakeBrailleLayout(10000, 10000, AspectMode::Square);
    Light(0, 0, 15);
    Light(639, 349, 15);
    const BrailleCells cells = Encode(huge);
    EXPECT_EQ(cells.dots.size(), 320u * 88u);
    EXPECT_EQ(cells.dots[0], 0x01);
    EXPECT_EQ(cells.dots[87 * 320 + 319], 0x10);  // dot row 349 is the second of the last cell row
}

TEST_F(BrailleCellsTest, OnlyChangedCellsAreSent)
{
    const BrailleLayout layout = MakeBrailleLayout(200, 60, AspectMode::Crt);
    BrailleCells shown;
    Light(0, 0, 15);
    std::string first;
    AppendCellChanges(Encode(layout), shown, layout, ColourDepth::Palette256, first);
    // On black, whatever the terminal had; row 1, column 21: dot 1 in white.
    EXPECT_EQ(first, "\x1b[0;48;5;16m\x1b[1;21H\x1b[38;5;231m\xE2\xA0\x81");

    std::string same;
    AppendCellChanges(Encode(layout), shown, layout, ColourDepth::Palette256, same);
    EXPECT_EQ(same, "");

    Light(0, 0, 0);
    Light(4, 0, 7);   // the next cell
    Light(8, 0, 7);   // and the one after: no cursor move, no new colour
    std::string changed;
    AppendCellChanges(Encode(layout), shown, layout, ColourDepth::TrueColour, changed);
    EXPECT_EQ(changed, "\x1b[0;48;2;0;0;0m\x1b[1;21H \x1b[38;2;170;170;170m\xE2\xA0\x81\xE2\xA0\x81");
}

// The cells under text (the help, the status line) are left to it, and drawn once it has gone.
TEST_F(BrailleCellsTest, CoveredCellsAreLeftToTheText)
{
    BrailleLayout layout = MakeBrailleLayout(200, 60, AspectMode::Crt);
    layout.covered.assign(static_cast<size_t>(layout.cell_columns) * layout.cell_rows, false);
    layout.covered[0] = true;
    BrailleCells shown;
    Light(0, 0, 15);
    Light(4, 0, 15);
    std::string covered;
    AppendCellChanges(Encode(layout), shown, layout, ColourDepth::Palette256, covered);
    EXPECT_EQ(covered, "\x1b[0;48;5;16m\x1b[1;22H\x1b[38;5;231m\xE2\xA0\x81") << "only the second cell";
    layout.covered.clear();
    std::string uncovered;
    AppendCellChanges(Encode(layout), shown, layout, ColourDepth::Palette256, uncovered);
    EXPECT_EQ(uncovered, "\x1b[0;48;5;16m\x1b[1;21H\x1b[38;5;231m\xE2\xA0\x81") << "the first, once uncovered";
}

}  // namespace
