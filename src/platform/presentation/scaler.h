// Sharp scaling of the page onto a larger picture. Each page pixel first gets the largest whole
// number of output pixels that fits in each direction; the fraction left over is covered by
// area-weighted blending, so an output pixel at a page pixel's edge shows the page pixels under
// it by the share of it each covers. (Averaging areas after a whole-number scale is the same as
// averaging them directly, which is what the code does.) Every page pixel has the same size and
// weight wherever it is, and colours outside the palette appear only at page pixels' edges.
#pragma once

#include "platform/services/palette.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int FullWeight = 256;

// Output pixel shows `weight` / FullWeight of page pixel `source`, the rest of source + 1.
struct AreaTap {
    int source;
    int weight;
};

// Where the page's picture sits in an output of `width` x `height` pixels, for the window and
// the web page alike: as large as fits at 4:3 (or at the page's own 640:350), centred; with
// `whole_vertical_factor`, its height the largest multiple of the page's that fits, where one does.
struct PictureRect {
    int left, top, width, height;
};
PictureRect FitPicture(int width, int height, bool four_by_three, bool whole_vertical_factor);

// One direction: page pixels onto at least as many output pixels.
struct AreaAxis {
    std::vector<AreaTap> taps;      // by output pixel
    std::vector<int> first_output;  // by page pixel: the first output pixel it shows in
    std::vector<int> last_output;   // and the last
    std::vector<char> alone;        // by page pixel: whether each output pixel it shows in shows it alone
};

AreaAxis MakeAreaAxis(int page_pixels, int output_pixels);

// Nearest scaling as an axis of whole taps: each output pixel shows one page pixel (nearest.h).
AreaAxis MakeNearestAxis(int page_pixels, int output_pixels);

// A page of colour numbers, sharply scaled into a rectangle of output pixels: 32-bit words of
// three 8-bit channels in the low 24 bits (0xRRGGBB, or the bytes red, green, blue in memory
// order) and a top byte kept where the colours share it (a canvas's opaque alpha).
struct SharpPicture {
    int left = 0, top = 0;  // of the rectangle in the output
    AreaAxis columns, rows;
    uint32_t colours[16] = {};  // by colour number
};

// The page in `width` x `height` output pixels at (left, top); both at least the page's size.
SharpPicture MakeSharpPicture(int left, int top, int width, int height, const uint32_t* colours = StandardPalette);

// The same rectangle scaled nearest (no blends), painted by the same functions.
SharpPicture MakeNearestPicture(int left, int top, int width, int height, const uint32_t* colours = StandardPalette);

// `a` over `b`: weight_of_a / FullWeight of each channel of a, the rest of b; the top byte
// where both have it.
uint32_t BlendColours(uint32_t a, uint32_t b, int weight_of_a);

// Paints the output pixels that page pixel (x, y) shows in, from the page as it is now.
// `output` is the top left output pixel, `pitch` output pixels from one row to the next.
void PaintSharpPixel(const SharpPicture& picture, const uint8_t* page, int x, int y, uint32_t* output, int pitch);

// Paints the whole rectangle.
void PaintSharpPicture(const SharpPicture& picture, const uint8_t* page, uint32_t* output, int pitch);

// scaling = crt: the page as the 31.5 kHz monitor showed the 350-line mode (docs/crt.md): each
// page line one beam sweep at the height the 4:3 picture puts it, a beam spot that widens with
// its brightness, an aperture grille at the output's pixel pitch, the light added and then
// compressed toward white, never clipped. The tables are built from exactly rounded operations
// only and the painting is in integers: the same bytes on every processor and build.
constexpr int CrtLeastRowsPerLine = 3;
constexpr int CrtLeastHeight = CrtLeastRowsPerLine * 350;  // below it the gaps cannot show: sharp instead

// The output's words: 0x00RRGGBB, or a canvas's 0xFFBBGGRR (red first in memory, opaque).
enum class CrtWords { Xrgb, CanvasRgba };

struct CrtColumn {
    int16_t pixel;
    uint8_t share, phase;
};

struct CrtPicture {
    int left = 0, top = 0, width = 0, height = 0;  // of the rectangle in the output
    CrtWords words = CrtWords::Xrgb;
    // By output row: the page line whose centre is at or above the row's (-1 above the first
    // line's), and the light of that line and of the next in each colour, at 4096 a unit: red,
    // green and blue in bits 0, 21 and 42 of [row][line 0 or 1][colour].
    std::vector<int> row_line;
    std::vector<uint64_t> row_light;
    std::vector<uint16_t> row_colours;  // [row][line 0 or 1]: a bit for each colour that lights it
    // By output column: the page column whose centre is at or left of the column's (-1 left of the
    // first), its share at 128 a unit (the next column has the rest), and the column's place in
    // the grille's red, green, blue triad.
    std::vector<CrtColumn> columns;
    bool whole_shares = true;  // each output column shows one page column alone (3 a page pixel at 1920)
    // By light at 4096 a unit: the output's 8-bit value, in a channel that is the column's own
    // in the triad and in the other two.
    std::vector<uint8_t> tone_own, tone_other;
    std::vector<uint16_t> tones;  // both in one word: own | other << 8
    // Page line y lights rows first_row[y] to last_row[y] at most; page column x columns
    // first_column[x] to last_column[x].
    std::vector<int> first_row, last_row, first_column, last_column;
};

// The page in `width` x `height` output pixels at (left, top); `height` at least CrtLeastHeight.
CrtPicture MakeCrtPicture(int left, int top, int width, int height, CrtWords words = CrtWords::Xrgb);

// What a display says once when crt is shown sharp in a picture of `rows` rows.
std::string CrtFallbackLine(int rows);

// Paints the output pixels that page pixel (x, y) lights, from the page as it is now.
void PaintCrtPixel(const CrtPicture& picture, const uint8_t* page, int x, int y, uint32_t* output, int pitch);

// Paints the whole rectangle.
void PaintCrtPicture(const CrtPicture& picture, const uint8_t* page, uint32_t* output, int pitch);

// Paints every output pixel that a page pixel differing between `page` and `before` lights,
// from `page`: the changes of a line that meet as one run.
void PaintCrtChanges(const CrtPicture& picture, const uint8_t* page, const uint8_t* before, uint32_t* output,
                     int pitch);
