// Where the page sits in a window of any size, and how it is painted there: the picture of the
// driver file's aspect, as large as fits, centred on black; sharp or crt (scaler.h) on 0xRRGGBB
// pixels, else each page pixel a block of whole window pixels, never less than one. The windows of every
// host use it, so that they show the same picture for the same size.
#pragma once

#include "platform/settings/settings.h"
#include "platform/services/page.h"
#include "platform/presentation/scaler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

struct Letterbox {
    int width = 0, height = 0;  // of the window
    // Page pixel (x, y) covers columns column_start[x] up to column_start[x + 1] and rows
    // row_start[y] up to row_start[y + 1].
    int column_start[PageWidth + 1] = {};
    int row_start[PageHeight + 1] = {};
    bool sharp = false;  // then painted through sharp_picture instead
    SharpPicture sharp_picture;
    bool crt = false;  // or through crt_picture
    CrtPicture crt_picture;
    bool crt_shown_sharp = false;  // crt asked for, too few rows for it: sharp instead (CrtFallbackLine)
    // Smaller than the page: each page is painted whole, every lit page pixel on at least one
    // window pixel, the brightest winning where several land on one (PaintReducedLetterbox).
    bool reduced = false;
};

// The window's size at scale 1 for the aspect: 640x480 (crt) or 640x350 (square).
int PictureHeightAtScaleOne(const DriverSettings& settings);

// The size a window opens at on a work area of work_width x work_height: that of the `scale`
// asked for; else the largest of the aspect that fits, at most twice the size at scale 1 (and at
// least that size); with integer scaling, whole multiples of it.
void FirstWindowSize(const DriverSettings& settings, int work_width, int work_height, int& width, int& height);

// Lays the page out in a window of `width` x `height`; `xrgb` says its pixels are 0xRRGGBB, which
// sharp scaling needs (it blends colours).
void LayOutLetterbox(Letterbox& box, const DriverSettings& settings, int width, int height, bool xrgb);

// The window rows [top, bottom) that show page rows first up to last (excluded).
struct RowSpan {
    int top = 0, bottom = 0;
};
RowSpan RowsShowing(const Letterbox& box, int first, int last);

// Paints page pixel (x, y) of `page` on 0xRRGGBB `pixels`, `pitch` pixels a row.
void PaintLetterboxPixel(const Letterbox& box, const uint8_t* page, int x, int y, uint32_t* pixels, int pitch);

// Paints the whole window: black, and the page on it.
void PaintLetterbox(const Letterbox& box, const uint8_t* page, uint32_t* pixels, int pitch);

// Paints what differs between `page` and `on_screen`, and puts in `bands` the window rows of each
// band of rows that changed (PaintChangedBands); returns how many.
int PaintLetterboxChanges(const Letterbox& box, const uint8_t* page, const uint8_t* on_screen, uint32_t* pixels,
                          int pitch, RowSpan* bands);

// Brings `to`, a copy of the window's pixels from when they showed the page `shown`, up to date
// from `from`, the window's pixels now that they show `page`: only the window pixels that the
// page pixels which differ are painted on or blended into, each word with `set` added; `shown`
// becomes `page`. The window's pixels must have changed with the page alone since. Not for crt
// or reduced pictures, whose points reach further (false: nothing copied).
bool CopyChangedPagePixels(const Letterbox& box, const uint8_t* page, uint8_t* shown, const uint32_t* from,
                           int from_pitch, uint32_t* to, int to_pitch, uint32_t set);

// The most bands of rows (page.h's BandRows) a page is sent in.
constexpr int MostLetterboxBands = PageHeight / BandRows + 1;

// Calls paint(x, y) for each page pixel that differs between `page` and `on_screen`, and puts in
// `bands` the window rows of each band of rows that changed; returns how many.
template <typename PaintPixel>
int PaintChangedBands(const Letterbox& box, const uint8_t* page, const uint8_t* on_screen, RowSpan* bands,
                      PaintPixel paint)
{
    int band_count = 0;
    for (int band = 0; band * BandRows < PageHeight; ++band) {
        const int first = band * BandRows, last = std::min(PageHeight, first + BandRows);
        const size_t from = static_cast<size_t>(first) * PageWidth, to = static_cast<size_t>(last) * PageWidth;
        if (std::memcmp(page + from, on_screen + from, to - from) == 0)
            continue;
        for (size_t i = from; i < to; ++i) {
            if (i % 8 == 0 && i + 8 <= to && std::memcmp(page + i, on_screen + i, 8) == 0) {
                i += 7;  // eight at a time where nothing changed: most of the page
                continue;
            }
            if (page[i] != on_screen[i])
                paint(static_cast<int>(i % PageWidth), static_cast<int>(i / PageWidth));
        }
        bands[band_count++] = RowsShowing(box, first, last);
    }
    return band_count;
}

// How bright a colour number looks, for a reduced picture's points that meet.
int ColourLuminance(uint8_t colour);

// Paints a reduced page on a window cleared to black: calls paint(column, row, colour) for each
// window pixel a lit page pixel wins. `drawn` keeps the colour number of each window pixel.
template <typename PaintWindowPixel>
void PaintReducedLetterbox(const Letterbox& box, const uint8_t* page, std::vector<uint8_t>& drawn,
                           PaintWindowPixel paint)
{
    drawn.assign(static_cast<size_t>(box.width) * box.height, 0);
    for (int y = 0; y < PageHeight; ++y) {
        const int row = box.row_start[y];
        if (row < 0 || row >= box.height)
            continue;
        const int bottom = std::min(std::max(box.row_start[y + 1], row + 1), box.height);
        for (int x = 0; x < PageWidth; ++x) {
            const uint8_t colour = page[y * PageWidth + x];
            if (colour == 0)
                continue;
            const int left = box.column_start[x];
            const int right = std::min(std::max(box.column_start[x + 1], left + 1), box.width);
            for (int r = row; r < bottom; ++r) {
                for (int column = std::max(left, 0); column < right; ++column) {
                    uint8_t& there = drawn[static_cast<size_t>(r) * box.width + column];
                    if (there != 0 && ColourLuminance(there) >= ColourLuminance(colour))
                        continue;
                    there = colour;
                    paint(column, r, colour);
                }
            }
        }
    }
}
