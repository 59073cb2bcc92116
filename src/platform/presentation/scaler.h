// Sharp scaling of the page onto a larger picture. Each page pixel first gets the largest whole
// number of output pixels that fits in each direction; the fraction left over is covered by
// area-weighted blending, so an output pixel at a page pixel's edge shows the page pixels under
// it by the share of it each covers. (Averaging areas after a whole-number scale is the same as
// averaging them directly, which is what the code does.) Every page pixel has the same size and
// weight wherever it is, and colours outside the palette appear only at page pixels' edges.
#pragma once

#include "platform/services/palette.h"

#include <cstdint>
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
