/*
 * Turns a page of palette indices into a picture in 32-bit words for a terminal that shows pixels.
 * FitPixelPicture works out size and place from the terminal's geometry; BeginPixelPicture then
 * picks one of three painters (CRT, sharp or nearest) and builds its tables. PaintPixelPicture
 * must come after it: the first call paints the whole picture, and later calls compare the page
 * with a remembered copy and repaint what differs. They leave the touched rectangle in the
 * picture's changed_ fields and carry the same pixels into the RGB or palette-index copy if one
 * was asked for.
 */
#include "platform/terminal/pixels.h"

#include "platform/presentation/nearest.h"
#include "platform/services/display_timing.h"
#include "platform/services/page.h"
#include "platform/services/palette.h"

#include <algorithm>
#include <array>
#include <cstring>

// Sizes the picture within both the terminal's area and the given maximum, then centres it in
// whole cells plus a pixel offset. The terminal itself is asked to enlarge the picture only when
// it could fill clearly more room.
PixelLayout FitPixelPicture(const TerminalGeometry& terminal, AspectMode aspect, ScalingMode scaling, int most_width,
                            int most_height, int spare_below)
{
    PixelLayout layout;
    const int columns = std::max(terminal.columns, 1), rows = std::max(terminal.rows, 1);
    // A terminal that reports no pixel size, or less than a pixel per cell, leaves the layout's
    // default cell size in force.
    if (terminal.width >= columns && terminal.height >= rows) {
        layout.cell_width = terminal.width / columns;
        layout.cell_height = terminal.height / rows;
    }
    // Built from whole cells, so leftover pixels don't count: 1005 pixels over 100 columns give
    // cells of 10 and an area of 1000.
    const long area_width = static_cast<long>(layout.cell_width) * columns;
    const long area_height = std::max(static_cast<long>(layout.cell_height) * rows - spare_below, 1L);
    const long aspect_w = aspect == AspectMode::Crt ? 4 : PageWidth;
    const long aspect_h = aspect == AspectMode::Crt ? 3 : PageHeight;
    const long fit_width = std::min(area_width, long{std::max(most_width, 1)});
    const long fit_height = std::min(area_height, long{std::max(most_height, 1)});
    long height = std::min(fit_height, fit_width * aspect_h / aspect_w);
    // Rounds down to a whole multiple of the page's height. A picture lower than one page keeps
    // its fitted height, as rounding would make it zero.
    if (scaling == ScalingMode::Integer && height >= PageHeight)
        height = height / PageHeight * PageHeight;
    // Adding half the divisor rounds to the nearest pixel: at 4:3 a height of 200 gives 801 / 3 =
    // 267, where plain division would give 266.
    const long width = std::min(fit_width, (height * aspect_w + aspect_h / 2) / aspect_h);
    // Tiny areas can round to nothing: a width of 1 at 4:3 gives a height of 3 / 4 = 0. Both sides
    // are therefore kept at 1 or more.
    layout.width = static_cast<int>(std::max(width, 1L));
    layout.height = static_cast<int>(std::max(height, 1L));
    // Shown at its own size, or larger by the terminal where the picture reached its most.
    const long shown_height = std::min(area_height, area_width * aspect_h / aspect_w);
    const long shown_width = std::min(area_width, (shown_height * aspect_w + aspect_h / 2) / aspect_h);
    // A gain of up to one cell doesn't count: with cells 10 wide, a picture of 1000 that could
    // show at 1010 stays at its own size.
    const bool larger = shown_width > width + layout.cell_width || shown_height > height + layout.cell_height;
    const long placed_width = larger ? shown_width : width, placed_height = larger ? shown_height : height;
    const long left = (area_width - placed_width) / 2, top = (area_height - placed_height) / 2;
    // The margin splits into whole cells and a remainder: 37 pixels with cells 10 wide become
    // column 3 and offset 7.
    layout.column = static_cast<int>(left / layout.cell_width);
    layout.row = static_cast<int>(top / layout.cell_height);
    layout.offset_x = static_cast<int>(left % layout.cell_width);
    layout.offset_y = static_cast<int>(top % layout.cell_height);
    if (larger) {
        // Enlargement is given in whole cells, rounded up, so 805 pixels take 81 columns of 10.
        // The picture then starts at a cell's corner, which is why the offsets are cleared.
        layout.shown_columns = static_cast<int>((placed_width + layout.cell_width - 1) / layout.cell_width);
        layout.shown_rows = static_cast<int>((placed_height + layout.cell_height - 1) / layout.cell_height);
        layout.offset_x = layout.offset_y = 0;
    }
    return layout;
}

namespace {

// Output pixel i shows page pixel source[i]; page pixel s shows in first[s]..last[s].
void NearestAxis(int page_pixels, int output_pixels, std::vector<int>& source, std::vector<int>& first,
                 std::vector<int>& last)
{
    source.resize(static_cast<size_t>(output_pixels));
    // These starting values make an empty range, first greater than last, for a page pixel that no
    // output pixel shows, as happens when the output is smaller than the page. Loops from first to
    // last then do nothing.
    first.assign(static_cast<size_t>(page_pixels), output_pixels);
    last.assign(static_cast<size_t>(page_pixels), -1);
    for (int i = 0; i < output_pixels; ++i) {
        const int s = NearestSource(i, page_pixels, output_pixels);
        source[i] = s;
        first[s] = std::min(first[s], i);
        last[s] = std::max(last[s], i);
    }
}

// The palette's colours with red first in memory (on a little-endian machine), opaque: each
// channel blends on its own, so the blends are the same colours too.
const uint32_t* RgbaPalette()
{
    // Built once, on the first call, so the returned pointer stays valid for pictures that keep
    // it. 0x112233 becomes 0xFF332211, which lies in little-endian memory as 11 22 33 FF.
    static const std::array<uint32_t, 16> palette = [] {
        std::array<uint32_t, 16> colours{};
        for (size_t colour = 0; colour < colours.size(); ++colour) {
            const uint32_t rgb = StandardPalette[colour];
            colours[colour] = 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
        }
        return colours;
    }();
    return palette.data();
}

// The caller's buffer, if one was given, stands in for `pixels`, which is then left empty. It has
// to hold width times height words and outlive the painting.
uint32_t* Words(PixelPicture& picture) { return picture.into != nullptr ? picture.into : picture.pixels.data(); }

// The pixels of rows top..bottom and columns left..right again in `rgb` or `colours`.
void CopyPixels(PixelPicture& picture, int left, int right, int top, int bottom)
{
    // All four bounds are inclusive. A non-empty `rgb` decides the format; otherwise `colours`
    // must have been allocated.
    for (int j = top; j <= bottom; ++j) {
        const size_t at = static_cast<size_t>(j) * picture.width + left;
        const uint32_t* line = Words(picture) + at;
        if (!picture.rgb.empty()) {
            unsigned char* bytes = picture.rgb.data() + 3 * at;
            for (int i = 0; i <= right - left; ++i) {
                bytes[3 * i] = static_cast<unsigned char>(line[i] >> 16);
                bytes[3 * i + 1] = static_cast<unsigned char>(line[i] >> 8);
                bytes[3 * i + 2] = static_cast<unsigned char>(line[i]);
            }
        } else {
            uint8_t* colours = picture.colours.data() + at;
            for (int i = 0; i <= right - left; ++i) {
                const uint32_t rgb = line[i];
                // The top eight bits of the product pick one of 256 cache slots; the word 1 lands
                // in slot 0x9E. Two colours sharing a slot only evict each other, since the full
                // word is compared before the stored answer is used.
                const uint32_t slot = (rgb * 2654435761u) >> 24;
                if (picture.nearest_of[slot] != rgb) {
                    picture.nearest_of[slot] = rgb;
                    picture.nearest_is[slot] = NearestPaletteColour(rgb);
                }
                colours[i] = static_cast<uint8_t>(picture.nearest_is[slot]);
            }
        }
    }
}

}  // namespace

// Smallest squared distance over red, green and blue; the top byte is ignored. The strict
// comparison gives a tie to the lower index, and -1 marks that nothing has been measured yet.
uint8_t NearestPaletteColour(uint32_t rgb)
{
    int best = 0;
    long best_distance = -1;
    for (int colour = 0; colour < 16; ++colour) {
        const uint32_t p = StandardPalette[colour];
        const long dr = long(rgb >> 16 & 0xFF) - long(p >> 16 & 0xFF);
        const long dg = long(rgb >> 8 & 0xFF) - long(p >> 8 & 0xFF);
        const long db = long(rgb & 0xFF) - long(p & 0xFF);
        const long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best_distance = distance;
            best = colour;
        }
    }
    return static_cast<uint8_t>(best);
}

// Sets the picture up afresh for a size and mode; call it again whenever either changes, since the
// tables and buffers depend on both.
void BeginPixelPicture(PixelPicture& picture, int width, int height, ScalingMode scaling, PixelCopy copy,
                       uint32_t* rgba_into)
{
    picture.palette = rgba_into != nullptr ? RgbaPalette() : StandardPalette;
    picture.width = width;
    picture.height = height;
    // CRT needs a minimum size. Below it the sharp painter is tried, and if the picture is smaller
    // than the page in either direction, both flags stay false and the nearest painter is used.
    picture.crt = scaling == ScalingMode::Crt && width >= PageWidth && height >= CrtLeastHeight;
    const bool crt_shown_sharp = scaling == ScalingMode::Crt && !picture.crt;
    if (crt_shown_sharp)
        NoteDisplayFallback(CrtFallbackLine(height), true);
    picture.sharp = (scaling == ScalingMode::Sharp || crt_shown_sharp) && width >= PageWidth && height >= PageHeight;
    if (picture.sharp)
        picture.sharp_picture = MakeSharpPicture(0, 0, width, height, picture.palette);
    if (picture.crt)
        picture.crt_picture =
            MakeCrtPicture(0, 0, width, height, rgba_into != nullptr ? CrtWords::CanvasRgba : CrtWords::Xrgb);
    NearestAxis(PageWidth, width, picture.source_x, picture.first_x, picture.last_x);
    NearestAxis(PageHeight, height, picture.source_y, picture.first_y, picture.last_y);
    picture.pixels.assign(rgba_into != nullptr ? 0 : static_cast<size_t>(width) * height, 0);
    picture.into = rgba_into;
    // At most one of the two copies gets a size, and its being non-empty is what later tells the
    // painter to fill it.
    picture.rgb.assign(copy == PixelCopy::Rgb ? static_cast<size_t>(width) * height * 3 : 0, 0);
    picture.colours.assign(copy == PixelCopy::Colours ? static_cast<size_t>(width) * height : 0, 0);
    // With zeroes here, black would hash to slot 0, appear to match, and return an answer that was
    // never worked out.
    std::fill(std::begin(picture.nearest_of), std::end(picture.nearest_of), 0xFFFFFFFF);  // no picture's colour
    picture.page.assign(PageSize, 0);
    // Forces the next paint to be a whole one, as the remembered page matches nothing in the new
    // buffers.
    picture.painted = false;
}

// Returns whether output rows were touched. `page` must hold PageSize bytes, one palette index per
// pixel.
bool PaintPixelPicture(PixelPicture& picture, const uint8_t* page)
{
    // An inverted, empty rectangle, so that the first min and max take on the bounds of the first
    // change.
    picture.changed_top = picture.height;
    picture.changed_bottom = -1;
    picture.changed_left = picture.width;
    picture.changed_right = -1;
    const bool copies = !picture.rgb.empty() || !picture.colours.empty();
    if (!picture.painted) {
        picture.painted = true;
        std::memcpy(picture.page.data(), page, PageSize);
        if (picture.crt) {
            PaintCrtPicture(picture.crt_picture, page, Words(picture), picture.width);
        } else if (picture.sharp) {
            PaintSharpPicture(picture.sharp_picture, page, Words(picture), picture.width);
        } else {
            for (int j = 0; j < picture.height; ++j) {
                const uint8_t* row = page + picture.source_y[j] * PageWidth;
                uint32_t* line = Words(picture) + static_cast<size_t>(j) * picture.width;
                for (int i = 0; i < picture.width; ++i)
                    line[i] = picture.palette[row[picture.source_x[i]] & 15];
            }
        }
        picture.changed_top = picture.changed_left = 0;
        picture.changed_bottom = picture.height - 1;
        picture.changed_right = picture.width - 1;
        if (copies)
            CopyPixels(picture, 0, picture.width - 1, 0, picture.height - 1);
        return true;
    }
    if (picture.crt) {
        // The remembered page must still hold the old contents here and in the row comparison
        // below; copying the new page earlier would make them look equal and hide the changes.
        PaintCrtChanges(picture.crt_picture, page, picture.page.data(), Words(picture), picture.width);
        for (int y = 0; y < PageHeight; ++y) {
            if (std::memcmp(page + y * PageWidth, picture.page.data() + y * PageWidth, PageWidth) == 0)
                continue;
            picture.changed_top = std::min(picture.changed_top, picture.crt_picture.first_row[static_cast<size_t>(y)]);
            picture.changed_bottom = std::max(picture.changed_bottom, picture.crt_picture.last_row[static_cast<size_t>(y)]);
        }
        std::memcpy(picture.page.data(), page, PageSize);
        if (picture.changed_bottom < 0)
            return false;
        picture.changed_left = 0;  // a scanline's light spreads along the whole row
        picture.changed_right = picture.width - 1;
        if (copies)
            CopyPixels(picture, 0, picture.width - 1, picture.changed_top, picture.changed_bottom);
        return true;
    }
    for (int y = 0; y < PageHeight; ++y) {
        const uint8_t* row = page + y * PageWidth;
        uint8_t* last_row = picture.page.data() + y * PageWidth;
        if (std::memcmp(row, last_row, PageWidth) == 0)
            continue;  // a point cloud leaves most rows as they were
        // Output rows showing page row y, inclusive. The sharp painter has its own tables because
        // its edge pixels blend neighbours, so ranges there can differ from the nearest ones.
        const int top = picture.sharp ? picture.sharp_picture.rows.first_output[y] : picture.first_y[y];
        const int bottom = picture.sharp ? picture.sharp_picture.rows.last_output[y] : picture.last_y[y];
        const std::vector<int>& first_x = picture.sharp ? picture.sharp_picture.columns.first_output : picture.first_x;
        const std::vector<int>& last_x = picture.sharp ? picture.sharp_picture.columns.last_output : picture.last_x;
        ForEachChangedPixel(row, last_row, PageWidth, [&](int x) {
            // The remembered page is brought up to date pixel by pixel, even where the pixel shows
            // nowhere, so the same change isn't found again next time.
            last_row[x] = row[x];
            const int left = first_x[x], right = last_x[x];
            if (picture.sharp) {
                // Also the blends at its edges, with its neighbours as they are now.
                PaintSharpPixel(picture.sharp_picture, page, x, y, Words(picture), picture.width);
            } else {
                const uint32_t colour = picture.palette[row[x] & 15];
                for (int j = top; j <= bottom; ++j) {
                    uint32_t* line = Words(picture) + static_cast<size_t>(j) * picture.width;
                    for (int i = left; i <= right; ++i)
                        line[i] = colour;
                }
            }
            if (left <= right) {
                picture.changed_left = std::min(picture.changed_left, left);
                picture.changed_right = std::max(picture.changed_right, right);
                if (copies && top <= bottom)
                    CopyPixels(picture, left, right, top, bottom);
            }
        });
        if (top <= bottom) {
            picture.changed_top = std::min(picture.changed_top, top);
            picture.changed_bottom = std::max(picture.changed_bottom, bottom);
        }
    }
    // Can be false although the page changed: in a picture lower than the page, the changed rows
    // may have no output row.
    return picture.changed_bottom >= 0;
}

// Gives the output rows, inclusive, that show page rows first..last, clamped to the page. If none
// do, top is the height and bottom is -1, so test top <= bottom before use. BeginPixelPicture must
// have run.
void PictureRowsOf(const PixelPicture& picture, int first, int last, int& top, int& bottom)
{
    top = picture.height;
    bottom = -1;
    for (int y = std::max(first, 0); y <= std::min(last, PageHeight - 1); ++y) {
        const size_t line = static_cast<size_t>(y);
        // The same row tables the active painter uses, so the answer agrees with the rows it
        // reports as changed.
        const int from = picture.crt     ? picture.crt_picture.first_row[line]
                         : picture.sharp ? picture.sharp_picture.rows.first_output[line]
                                         : picture.first_y[line];
        const int to = picture.crt     ? picture.crt_picture.last_row[line]
                       : picture.sharp ? picture.sharp_picture.rows.last_output[line]
                                       : picture.last_y[line];
        if (from <= to) {
            top = std::min(top, from);
            bottom = std::max(bottom, to);
        }
    }
}
