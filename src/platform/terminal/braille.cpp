/*
 * Draws a page of colour numbers as braille characters and sends only the cells that differ from
 * the last picture. The layout fits the page to the terminal and works out beforehand which dots
 * each pixel lights. Each picture then becomes a dot pattern and one colour per cell, which is
 * compared with a record of what was sent. The encoder at the end keeps the layout, the cells and
 * that record in one static state, which Begin must set up before Encode runs.
 */
#include "platform/terminal/braille.h"

#include "platform/services/display_timing.h"
#include "platform/services/page.h"
#include "platform/terminal/terminal_encoder.h"
#include "platform/services/palette.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// Dot (column, row) of a cell, as a bit of U+2800 + dots.
constexpr uint8_t DotBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// The weights add up to 1000, so white gives 255000. Results are only compared with each other, so
// they are not scaled back.
int Luminance(uint32_t rgb) { return 299 * (rgb >> 16 & 0xFF) + 587 * (rgb >> 8 & 0xFF) + 114 * (rgb & 0xFF); }

// How bright each colour number looks; the brightest under a cell wins.
const std::array<int, 256> Brightness = [] {
    // 256 entries let any page byte be an index without a check; the palette repeats every 16
    // colours.
    std::array<int, 256> brightness{};
    for (int colour = 0; colour < 256; ++colour)
        brightness[colour] = Luminance(StandardPalette[colour & 15]);
    return brightness;
}();

// Which dots a pixel lights: those whose centre lies on it, and when there are fewer dots than
// pixels, the one dot its centre lies on, so a single pixel stays a single dot.
void MapSpans(int pixels, int dots, std::vector<int>& first, std::vector<int>& last)
{
    // A pixel starts with an empty span, first above last, which the loops in EncodeBraille pass
    // over. The same values let the first dot found set both ends.
    first.assign(pixels, dots);
    last.assign(pixels, -1);
    // Several pixels may share a dot here, but none is lost: with 8 pixels and 4 dots, pixels 2
    // and 3 both light dot 1.
    if (dots <= pixels) {
        for (int p = 0; p < pixels; ++p)
            first[p] = last[p] = static_cast<int>((2L * p + 1) * dots / (2L * pixels));
        return;
    }
    // Here each dot belongs to one pixel: with 2 pixels and 5 dots, pixel 0 gets dots 0 and 1,
    // pixel 1 gets dots 2 to 4.
    for (int d = 0; d < dots; ++d) {
        const int p = static_cast<int>((2L * d + 1) * pixels / (2L * dots));
        first[p] = std::min(first[p], d);
        last[p] = std::max(last[p], d);
    }
}

// The nearest colour of the xterm 256-colour cube and grey ramp.
int Nearest256(uint32_t rgb)
{
    const int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    const int levels[6] = {0, 95, 135, 175, 215, 255};
    // Colours 0 to 15 are left out, since terminals let their users change them. 16 is the cube's
    // black.
    int best = 16;
    long best_distance = 1L << 40;
    const auto consider = [&](int index, int cr, int cg, int cb) {
        const long distance = long(r - cr) * (r - cr) + long(g - cg) * (g - cg) + long(b - cb) * (b - cb);
        // A tie keeps the earlier candidate, so the cube wins over an equally near grey.
        if (distance < best_distance) {
            best_distance = distance;
            best = index;
        }
    };
    // The index counts in base 6, red first: 0xAA0000 is nearest to level 175, the fourth, and
    // gives 16 + 3 * 36 = 124.
    for (int i = 0; i < 216; ++i)
        consider(16 + i, levels[i / 36], levels[i / 6 % 6], levels[i % 6]);
    for (int i = 0; i < 24; ++i)
        consider(232 + i, 8 + 10 * i, 8 + 10 * i, 8 + 10 * i);
    return best;
}

// Digits come out lowest first and are appended in reverse. The do loop makes 0 print as "0"; a
// negative value would not give digits.
void AppendNumber(std::string& out, int value)
{
    char digits[12];
    int n = 0;
    do
        digits[n++] = static_cast<char>('0' + value % 10);
    while ((value /= 10) > 0);
    while (n > 0)
        out += digits[--n];
}

void AppendColour(std::string& out, uint8_t colour, ColourDepth depth)
{
    const uint32_t rgb = StandardPalette[colour & 15];
    if (depth == ColourDepth::TrueColour) {
        out += "\x1b[38;2;";
        AppendNumber(out, rgb >> 16 & 0xFF);
        out += ';';
        AppendNumber(out, rgb >> 8 & 0xFF);
        out += ';';
        AppendNumber(out, rgb & 0xFF);
    } else {
        // Worked out once, at the first use, because each search goes through 240 colours.
        static const std::array<int, 16> nearest = [] {
            std::array<int, 16> table{};
            for (int i = 0; i < 16; ++i)
                table[i] = Nearest256(StandardPalette[i]);
            return table;
        }();
        out += "\x1b[38;5;";
        AppendNumber(out, nearest[colour & 15]);
    }
    out += 'm';
}

}  // namespace

BrailleLayout MakeBrailleLayout(int columns, int rows, AspectMode aspect)
{
    BrailleLayout layout;
    layout.columns = std::max(columns, 1);
    layout.rows = std::max(rows, 1);
    const long aspect_w = aspect == AspectMode::Crt ? 4 : PageWidth;
    const long aspect_h = aspect == AspectMode::Crt ? 3 : PageHeight;
    // More dots than the page has pixels would show nothing more: a larger terminal gets the
    // page's own size (at most 320x88 cells), centred, and the work stays that of a page.
    const long most_w = std::min(2L * layout.columns, long{PageWidth});
    // Rounded up to whole cells, so there can be a few more dot rows than page rows.
    const long most_h = std::min(4L * layout.rows, (PageHeight + 3L) / 4 * 4);
    // Height is settled first, then the width that goes with it, rounded to nearest. An 80x24
    // terminal with the Crt aspect has 160x96 dots: height is min(96, 120) = 96 and width (384 +
    // 1) / 3 = 128. That makes 64x24 cells, with left 8 and top 0.
    long height = std::min(most_h, most_w * aspect_h / aspect_w);
    long width = std::min(most_w, (height * aspect_w + aspect_h / 2) / aspect_h);
    layout.dot_width = static_cast<int>(std::max(width, 1L));
    layout.dot_height = static_cast<int>(std::max(height, 1L));
    // Rounded up, so a partly used last cell is still counted.
    layout.cell_columns = (layout.dot_width + 1) / 2;
    layout.cell_rows = (layout.dot_height + 3) / 4;
    layout.left = (layout.columns - layout.cell_columns) / 2;
    layout.top = (layout.rows - layout.cell_rows) / 2;
    MapSpans(PageWidth, layout.dot_width, layout.dot_column_first, layout.dot_column_last);
    MapSpans(PageHeight, layout.dot_height, layout.dot_row_first, layout.dot_row_last);
    return layout;
}

void EncodeBraille(const uint8_t* page, const BrailleLayout& layout, BrailleCells& cells)
{
    const size_t count = static_cast<size_t>(layout.cell_columns) * layout.cell_rows;
    cells.dots.assign(count, 0);
    cells.colour.assign(count, 0);
    for (int y = 0; y < PageHeight; ++y) {
        const uint8_t* row = page + y * PageWidth;
        for (int x = 0; x < PageWidth; x += 8) {
            // Eight pixels are tested at once. The copy avoids a misaligned read, and the page
            // width must be a multiple of 8 or the last read would run past the row.
            uint64_t eight;
            std::memcpy(&eight, row + x, 8);
            if (eight == 0)
                continue;  // a point cloud leaves most of the page black
            for (int px = x; px < x + 8; ++px) {
                const uint8_t colour = row[px];
                if (colour == 0)
                    continue;
                for (int dy = layout.dot_row_first[y]; dy <= layout.dot_row_last[y]; ++dy) {
                    for (int dx = layout.dot_column_first[px]; dx <= layout.dot_column_last[px]; ++dx) {
                        // Dot column 5, row 6 falls in cell column 2, row 1, and there in
                        // DotBit[2][1], which is 0x20.
                        const size_t cell = static_cast<size_t>(dy / 4) * layout.cell_columns + dx / 2;
                        cells.dots[cell] |= DotBit[dy % 4][dx % 2];
                        // A cell has a single foreground colour, which all its dots share. Among
                        // equally bright colours the first met, from the top left, stays.
                        if (Brightness[colour] > Brightness[cells.colour[cell]])
                            cells.colour[cell] = colour;
                    }
                }
            }
        }
    }
}

void AppendCellChanges(const BrailleCells& cells, BrailleCells& shown, const BrailleLayout& layout,
                       ColourDepth depth, std::string& out)
{
    const size_t count = cells.dots.size();
    // A fresh record says every cell is blank, and blank cells are then not sent. That holds only
    // if the screen is cleared before this output, as Encode does.
    if (shown.dots.size() != count) {
        shown.dots.assign(count, 0);
        shown.colour.assign(count, 0);
    }
    // No colour is assumed from an earlier call, so the first cell with dots sets its own.
    int current_colour = -1;
    bool background_set = false;
    for (int row = 0; row < layout.cell_rows; ++row) {
        int cursor = -1;  // the column the cursor is known to be at, within this row
        for (int column = 0; column < layout.cell_columns; ++column) {
            const size_t cell = static_cast<size_t>(row) * layout.cell_columns + column;
            // A blank cell's colour is taken as 0, so that a colour nobody can see does not cause
            // a write.
            const uint8_t dots = cells.dots[cell], colour = dots != 0 ? cells.colour[cell] : 0;
            if ((dots == shown.dots[cell] && colour == shown.colour[cell]) ||
                (!layout.covered.empty() && layout.covered[cell]))
                continue;
            // Set just before the first changed cell, so an unchanged page appends nothing. The
            // reset in it also drops the text colour, which is harmless this early.
            if (!background_set) {
                // Every cell on the black the picture assumes, whatever was written since (a
                // status line's reset, a light terminal's own background).
                out += depth == ColourDepth::TrueColour ? "\x1b[0;48;2;0;0;0m" : "\x1b[0;48;5;16m";
                background_set = true;
            }
            // Writing a cell moves the cursor one column on, so a run of changed cells needs one
            // move. Terminal positions count from 1: with left 8 and top 0 the first cell is at
            // row 1, column 9.
            if (cursor != column) {
                out += "\x1b[";
                AppendNumber(out, layout.top + row + 1);
                out += ';';
                AppendNumber(out, layout.left + column + 1);
                out += 'H';
            }
            if (dots == 0) {
                out += ' ';
            } else {
                if (colour != current_colour) {
                    AppendColour(out, colour, depth);
                    current_colour = colour;
                }
                // Dots 0x41 give U+2841, sent as E2 A1 81.
                const unsigned code = 0x2800u + dots;  // three bytes of UTF-8
                out += static_cast<char>(0xE0 | code >> 12);
                out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            }
            cursor = column + 1;
            // Recorded as shown once appended, so the caller has to deliver all of `out`; a
            // dropped part would not be sent again until its cells change.
            shown.dots[cell] = dots;
            shown.colour[cell] = colour;
        }
    }
}

// The encoder the terminal session uses: braille cells, only those that changed.
namespace braille_encoder {
namespace {

struct BrailleState {
    ColourDepth depth = ColourDepth::Palette256;
    BrailleLayout layout;
    BrailleCells cells, shown;
    bool needs_clear = true;
};

BrailleState State;

void Begin(const TerminalGeometry& terminal, const DriverSettings& settings)
{
    const char* colour_term = std::getenv("COLORTERM");
    const bool true_colour_terminal =
        colour_term != nullptr && (std::strcmp(colour_term, "truecolor") == 0 || std::strcmp(colour_term, "24bit") == 0);
    // Forgets the last session's record and asks for a clear, which belong together: an empty
    // record is true only of a cleared screen.
    State = {};
    State.depth = settings.colours == ColourSetting::TrueColour ||
                          (settings.colours == ColourSetting::Auto && true_colour_terminal)
                      ? ColourDepth::TrueColour
                      : ColourDepth::Palette256;
    State.layout = MakeBrailleLayout(terminal.columns, terminal.rows, settings.aspect);
    if (settings.scaling == ScalingMode::Crt)
        NoteDisplayFallback("scaling = crt is not drawn in braille characters; they show every point as a dot", true);
    BrailleLayout& layout = State.layout;
    // The terminal's map covers the whole screen, the layout's only the picture, hence the shift
    // by top and left. With 80 columns, left 8 and top 0, picture row 2, column 3 reads entry 2 *
    // 80 + 11 = 171. An empty map leaves the layout's empty too, meaning nothing is covered.
    if (!terminal.covered.empty()) {
        layout.covered.assign(static_cast<size_t>(layout.cell_columns) * layout.cell_rows, false);
        for (int row = 0; row < layout.cell_rows; ++row)
            for (int column = 0; column < layout.cell_columns; ++column)
                layout.covered[static_cast<size_t>(row) * layout.cell_columns + column] =
                    terminal.covered[static_cast<size_t>(layout.top + row) * terminal.columns + layout.left + column];
    }
}

void Encode(const uint8_t* page, std::string& out)
{
    EncodeBraille(page, State.layout, State.cells);
    // Done once per Begin, and ahead of the cells, which it would otherwise wipe.
    if (State.needs_clear) {
        // The whole screen in the black background the cells assume.
        out += State.depth == ColourDepth::TrueColour ? "\x1b[0;48;2;0;0;0m" : "\x1b[0;48;5;16m";
        out += "\x1b[2J";
        State.needs_clear = false;
    }
    AppendCellChanges(State.cells, State.shown, State.layout, State.depth, out);
}

// The cells go with the screen the session leaves.
void End() {}

}  // namespace
}  // namespace braille_encoder

const TerminalEncoder BrailleEncoder = {braille_encoder::Begin, braille_encoder::Encode, "", braille_encoder::End,
                                        nullptr};
