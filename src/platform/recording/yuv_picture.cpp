/*
 * Converts a page of colour numbers to planar Y'CbCr through lookup tables that are filled once
 * from PaletteYuv. PageToYuv writes the luma first and notes on the way whether the page holds a
 * colour other than grey. That note decides between a constant fill of the chroma planes and
 * averaging four samples for each chroma byte.
 */
#include "platform/recording/yuv_picture.h"

#include "platform/services/page.h"
#include "platform/services/palette.h"

#include <cstring>
#include <vector>

namespace {

// numerator / 1000000 rounded to the nearest, halves away from zero.
int RoundedMillionths(int64_t numerator)
{
    // Integer division cuts towards zero, so a negative numerator is negated before the half is
    // added: -1500000 becomes -(2000000 / 1000000) = -2, where adding the half directly would give
    // -1.
    return static_cast<int>(numerator >= 0 ? (numerator + 500000) / 1000000 : -((-numerator + 500000) / 1000000));
}

// Rounding can step just past a byte: full blue gives 128 + 127.5 rounded to 128, which is 256 and
// would wrap to 0 without the limit.
uint8_t Clamped(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

struct Tables {
    uint8_t y[256];
    uint16_t cb[256], cr[256];  // by colour number; numbers above 15 show as their low four bits
    uint8_t coloured[256];      // 1 where the chroma is not 128
    Tables()
    {
        // All 256 byte values get an entry, so page bytes can index the tables without a mask or a
        // check.
        for (int i = 0; i < 256; ++i) {
            const YuvColour colour = PaletteYuv(i & 15);
            y[i] = colour.y;
            cb[i] = colour.cb;
            cr[i] = colour.cr;
            coloured[i] = colour.cb != 128 || colour.cr != 128;
        }
    }
};

}  // namespace

YuvColour PaletteYuv(int colour)
{
    // The palette holds red, green and blue from the high byte to the low. The colour is used as
    // an index unchecked, so callers keep it in range, as Tables does with its mask.
    const int64_t r = StandardPalette[colour] >> 16 & 0xFF, g = StandardPalette[colour] >> 8 & 0xFF,
                  b = StandardPalette[colour] & 0xFF;
    // The coefficients in millionths; each row of the chroma sums to zero, so greys give 128.
    return {Clamped(RoundedMillionths(299000 * r + 587000 * g + 114000 * b)),
            Clamped(128 + RoundedMillionths(-168736 * r - 331264 * g + 500000 * b)),
            Clamped(128 + RoundedMillionths(500000 * r - 418688 * g - 81312 * b))};
}

// The planes must have room for the scaled size, with strides at least as long as their rows. Luma
// has to come first because its loop also finds out whether there is chroma to compute.
void PageToYuv(const uint8_t* page, const RecordingSettings& settings, const YuvPlanes& planes)
{
    static const Tables tables;
    const int scale = settings.scale;
    const PictureSize size = ScaledSize(scale, settings.aspect);

    // No source row is -1, so row 0 is always converted and the copy below never reaches above the
    // plane.
    int previous_source = -1;
    uint8_t coloured = 0;
    for (int row = 0; row < size.height; ++row) {
        uint8_t* out = planes.data[0] + static_cast<ptrdiff_t>(row) * planes.stride[0];
        const int source_row = SourceRow(row, size);
        // Scaling and the aspect repeat page rows; a repeat is copied from the picture row just
        // written instead of being looked up again.
        if (source_row == previous_source) {
            std::memcpy(out, out - planes.stride[0], size.width);
            continue;
        }
        previous_source = source_row;
        const uint8_t* in = page + source_row * PageWidth;
        for (int x = 0; x < PageWidth; ++x)
            coloured |= tables.coloured[in[x]];
        if (scale == 1) {
            for (int x = 0; x < PageWidth; ++x)
                out[x] = tables.y[in[x]];
        } else {
            // Each page pixel becomes a run of scale equal bytes, which fills the row because the
            // picture is PageWidth * scale wide.
            for (int x = 0; x < PageWidth; ++x)
                std::memset(out + x * scale, tables.y[in[x]], scale);
        }
    }
    // The demo draws in greys only: then the chroma is flat.
    if (coloured == 0) {
        for (int row = 0; row < size.height / 2; ++row) {
            std::memset(planes.data[1] + static_cast<ptrdiff_t>(row) * planes.stride[1], 128, size.width / 2);
            std::memset(planes.data[2] + static_cast<ptrdiff_t>(row) * planes.stride[2], 128, size.width / 2);
        }
        return;
    }

    // A chroma sample covers two picture columns (two page columns at scale 1, else one or two)
    // and two picture rows.
    thread_local std::vector<int> columns;
    // The vector is kept per thread, so pages converted at the same time don't share it and later
    // calls reuse its memory.
    columns.resize(static_cast<size_t>(size.width));
    // Picture column to page column: at scale 3 the columns 0 to 5 give 0, 0, 0, 1, 1, 1, so the
    // second chroma sample mixes page columns 0 and 1.
    for (int x = 0; x < size.width; ++x)
        columns[x] = x / scale;
    for (int row = 0; row < size.height / 2; ++row) {
        const uint8_t* upper = page + SourceRow(2 * row, size) * PageWidth;
        const uint8_t* lower = page + SourceRow(2 * row + 1, size) * PageWidth;
        uint8_t* cb = planes.data[1] + static_cast<ptrdiff_t>(row) * planes.stride[1];
        uint8_t* cr = planes.data[2] + static_cast<ptrdiff_t>(row) * planes.stride[2];
        for (int x = 0; x < size.width / 2; ++x) {
            const int left = columns[2 * x], right = columns[2 * x + 1];
            // Adding 2 before dividing by 4 rounds to the nearest: 128, 128, 128 and 255 sum to
            // 639, and 641 / 4 gives 160.
            cb[x] = static_cast<uint8_t>((tables.cb[upper[left]] + tables.cb[upper[right]] + tables.cb[lower[left]] +
                                          tables.cb[lower[right]] + 2) /
                                         4);
            cr[x] = static_cast<uint8_t>((tables.cr[upper[left]] + tables.cr[upper[right]] + tables.cr[lower[left]] +
                                          tables.cr[lower[right]] + 2) /
                                         4);
        }
    }
}
