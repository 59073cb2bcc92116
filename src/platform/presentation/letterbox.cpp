/*
 * Chooses a first window size, places the page's picture in a window, and paints all of it or just
 * what changed. LayOutLetterbox comes before any painting: it stores the pixel boundaries and
 * picks one of three ways to paint, sharp, crt or solid rectangles, which the later functions
 * branch on. The change functions compare the page with a copy of what was shown before, so that
 * copy must match the pixels already painted. CopyChangedPagePixels does not paint; it moves
 * finished pixels from one buffer to another.
 */
#include "platform/presentation/letterbox.h"

#include "platform/presentation/nearest.h"
#include "platform/services/palette.h"

#include <algorithm>

int PictureHeightAtScaleOne(const DriverSettings& settings)
{
    return settings.aspect == AspectMode::Crt ? CrtHeight : PageHeight;
}

// A scale set by the user is taken as it is, even if the window is larger than the work area. With
// scale 0, integer scaling tries 2 and then 1, and the other modes fit the work area between one
// and two times the page size.
void FirstWindowSize(const DriverSettings& settings, int work_width, int work_height, int& width, int& height)
{
    const long picture_height = PictureHeightAtScaleOne(settings);
    int scale = settings.scale;
    if (scale == 0 && settings.scaling == ScalingMode::Integer) {
        // Stops at 1 even when that does not fit, so the size is never zero.
        scale = 2;
        while (scale > 1 && (PageWidth * scale > work_width || picture_height * scale > work_height))
            --scale;
    }
    if (scale > 0) {
        width = PageWidth * scale;
        height = static_cast<int>(picture_height * scale);
        return;
    }
    // For a 350 high picture and a 1000 by 900 work area, the limits are 1000 and 700. The width
    // allows a height of 546, and that height gives a width of 998.
    const long fit_width = std::clamp<long>(work_width, PageWidth, 2L * PageWidth);
    const long fit_height = std::clamp<long>(work_height, picture_height, 2 * picture_height);
    const long fitted_height = std::min(fit_height, fit_width * picture_height / PageWidth);
    // Adding half the divisor rounds the width to nearest; the minimum keeps that rounding from
    // passing fit_width.
    width = static_cast<int>(std::min(fit_width, (fitted_height * PageWidth + picture_height / 2) / picture_height));
    height = static_cast<int>(fitted_height);
}

void LayOutLetterbox(Letterbox& box, const DriverSettings& settings, int width, int height, bool xrgb)
{
    box.width = width;
    box.height = height;
    const PictureRect picture =
        FitPicture(width, height, settings.aspect == AspectMode::Crt, settings.scaling == ScalingMode::Integer);
    box.reduced = picture.width < PageWidth || picture.height < PageHeight;
    // A reduced picture puts each page pixel on the window pixel its top left corner falls in.
    for (int x = 0; x <= PageWidth; ++x)
        box.column_start[x] = picture.left + (box.reduced ? static_cast<int>(static_cast<long>(x) * picture.width / PageWidth)
                                                          : NearestFirst(x, PageWidth, picture.width));
    for (int y = 0; y <= PageHeight; ++y)
        box.row_start[y] = picture.top + (box.reduced ? static_cast<int>(static_cast<long>(y) * picture.height / PageHeight)
                                                      : NearestFirst(y, PageHeight, picture.height));
    const bool crt_asked = settings.scaling == ScalingMode::Crt && xrgb && !box.reduced;
    // A picture too low for the crt look falls back to sharp. At most one of box.crt and box.sharp
    // is set, and with neither the page is painted as solid rectangles.
    box.crt = crt_asked && picture.height >= CrtLeastHeight;
    box.crt_shown_sharp = crt_asked && !box.crt;
    box.sharp = (settings.scaling == ScalingMode::Sharp || box.crt_shown_sharp) && xrgb && !box.reduced;
    if (box.sharp)
        box.sharp_picture = MakeSharpPicture(picture.left, picture.top, picture.width, picture.height);
    if (box.crt)
        box.crt_picture = MakeCrtPicture(picture.left, picture.top, picture.width, picture.height);
}

// Takes page rows first up to, not including, last, and returns window rows the same way. Last
// must be greater than first, because the sharp and crt cases read the entry at last - 1.
RowSpan RowsShowing(const Letterbox& box, int first, int last)
{
    // In a reduced picture two starts can coincide: with 350 rows on 200, rows 0 and 1 both start
    // at 0. The maximum still gives such a row one window row.
    int top = box.row_start[first], bottom = std::max(box.row_start[last], top + 1);
    if (box.sharp) {
        top = box.sharp_picture.top + box.sharp_picture.rows.first_output[first];
        bottom = box.sharp_picture.top + box.sharp_picture.rows.last_output[last - 1] + 1;
    }
    if (box.crt) {
        top = box.crt_picture.top + box.crt_picture.first_row[static_cast<size_t>(first)];
        bottom = box.crt_picture.top + box.crt_picture.last_row[static_cast<size_t>(last - 1)] + 1;
    }
    return {top, std::min(bottom, box.height)};
}

// The pitch counts pixels, not bytes, since it is added to a uint32_t pointer.
void PaintLetterboxPixel(const Letterbox& box, const uint8_t* page, int x, int y, uint32_t* pixels, int pitch)
{
    if (box.sharp) {
        PaintSharpPixel(box.sharp_picture, page, x, y, pixels, pitch);
        return;
    }
    if (box.crt) {
        PaintCrtPixel(box.crt_picture, page, x, y, pixels, pitch);
        return;
    }
    const int left = box.column_start[x], right = std::min(std::max(box.column_start[x + 1], left + 1), box.width);
    const int top = box.row_start[y], bottom = std::max(box.row_start[y + 1], top + 1);
    const uint32_t value = StandardPalette[page[y * PageWidth + x] & 15];
    for (int row = top; row < bottom && row < box.height; ++row)
        std::fill(pixels + static_cast<size_t>(row) * pitch + left, pixels + static_cast<size_t>(row) * pitch + right,
                  value);
}

void PaintLetterbox(const Letterbox& box, const uint8_t* page, uint32_t* pixels, int pitch)
{
    for (int row = 0; row < box.height; ++row)
        std::fill(pixels + static_cast<size_t>(row) * pitch, pixels + static_cast<size_t>(row) * pitch + box.width,
                  StandardPalette[0]);
    if (box.sharp) {
        PaintSharpPicture(box.sharp_picture, page, pixels, pitch);
        return;
    }
    if (box.crt) {
        PaintCrtPicture(box.crt_picture, page, pixels, pitch);
        return;
    }
    // Colour 0 is skipped because the fill has painted it, and so that in a reduced picture it
    // does not cover a lit neighbour on the same window pixel.
    for (int i = 0; i < PageSize; ++i)
        if (page[i] != 0)
            PaintLetterboxPixel(box, page, i % PageWidth, i / PageWidth, pixels, pitch);
}

int PaintLetterboxChanges(const Letterbox& box, const uint8_t* page, const uint8_t* on_screen, uint32_t* pixels,
                          int pitch, RowSpan* bands)
{
    if (!box.crt)
        return PaintChangedBands(box, page, on_screen, bands,
                                 [&](int x, int y) { PaintLetterboxPixel(box, page, x, y, pixels, pitch); });
    // A changed pixel lights rows and columns its neighbours light too: painted in runs.
    PaintCrtChanges(box.crt_picture, page, on_screen, pixels, pitch);
    int band_count = 0;
    for (int first = 0; first < PageHeight; first += BandRows) {
        const int last = std::min(PageHeight, first + BandRows);
        const size_t from = static_cast<size_t>(first) * PageWidth, to = static_cast<size_t>(last) * PageWidth;
        // The bands are found by comparing again, which works because on_screen still holds the
        // old page. It is not updated here; in the crt case that is left to the caller.
        if (std::memcmp(page + from, on_screen + from, to - from) != 0)
            bands[band_count++] = RowsShowing(box, first, last);
    }
    return band_count;
}

namespace {

// The window pixels first up to last (included) that page pixel `i` shows in, along one axis.
void Reach(const Letterbox& box, bool columns, int i, int& first, int& last)
{
    if (box.sharp) {
        const AreaAxis& axis = columns ? box.sharp_picture.columns : box.sharp_picture.rows;
        const int origin = columns ? box.sharp_picture.left : box.sharp_picture.top;
        first = origin + axis.first_output[static_cast<size_t>(i)];
        last = origin + axis.last_output[static_cast<size_t>(i)];
        return;
    }
    const int* start = columns ? box.column_start : box.row_start;
    first = start[i];
    // The last pixel is included, so starts of 10 and 12 give 10 to 11. A pixel whose next start
    // is equal still reaches one window pixel.
    last = std::max(start[i + 1], start[i] + 1) - 1;
}

}  // namespace

// Needs `from` to hold the new page already painted with this layout. Brings `shown` up to date as
// it goes and forces the bits of `set` on in each copied pixel. On false nothing has been copied
// and `shown` is unchanged, so the caller has to update the target another way.
bool CopyChangedPagePixels(const Letterbox& box, const uint8_t* page, uint8_t* shown, const uint32_t* from,
                           int from_pitch, uint32_t* to, int to_pitch, uint32_t set)
{
    // Reach has no crt case, and in a reduced picture several page pixels can share one window
    // pixel, so changes cannot be copied one by one.
    if (box.crt || box.reduced)
        return false;
    for (int y = 0; y < PageHeight; ++y) {
        const uint8_t* now = page + static_cast<size_t>(y) * PageWidth;
        uint8_t* was = shown + static_cast<size_t>(y) * PageWidth;
        int top = 0, bottom = 0;
        Reach(box, false, y, top, bottom);
        bottom = std::min(bottom, box.height - 1);
        // Runs of changed pixels side by side, each copied as one (their blends overlap).
        int run_start = -1, run_end = -1;
        const auto copy_run = [&] {
            // The first change in a row calls this before any run exists.
            if (run_start < 0)
                return;
            int left = 0, right = 0, unused = 0;
            Reach(box, true, run_start, left, unused);
            // run_end is one past the run, so its last pixel is run_end - 1.
            Reach(box, true, run_end - 1, unused, right);
            right = std::min(right, box.width - 1);
            for (int row = top; row <= bottom; ++row) {
                const uint32_t* source = from + static_cast<size_t>(row) * static_cast<size_t>(from_pitch);
                uint32_t* target = to + static_cast<size_t>(row) * static_cast<size_t>(to_pitch);
                for (int column = left; column <= right; ++column)
                    target[column] = source[column] | set;
            }
        };
        ForEachChangedPixel(now, was, PageWidth, [&](int x) {
            was[x] = now[x];
            // A gap closes the run. Changes at 3, 4, 5 and 9, met from left to right, copy 3 to 5
            // when 9 arrives and start a new run there.
            if (x != run_end) {
                copy_run();
                run_start = x;
            }
            run_end = x + 1;
        });
        // The row's last run has no later change to close it, so it is copied here.
        copy_run();
    }
    return true;
}

// Scaled by 1000 to stay in whole numbers: pure green at 255 gives 149685.
int ColourLuminance(uint8_t colour)
{
    const uint32_t rgb = StandardPalette[colour & 15];
    return 299 * static_cast<int>(rgb >> 16 & 0xFF) + 587 * static_cast<int>(rgb >> 8 & 0xFF) +
           114 * static_cast<int>(rgb & 0xFF);
}
