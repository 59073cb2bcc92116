#include "platform/recording/yuv_picture.h"

#include "platform/palette.h"

namespace {

// numerator / 1000000 rounded to the nearest, halves away from zero.
int RoundedMillionths(int64_t numerator)
{
    return static_cast<int>(numerator >= 0 ? (numerator + 500000) / 1000000 : -((-numerator + 500000) / 1000000));
}

uint8_t Clamped(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

}  // namespace

YuvColour PaletteYuv(int colour)
{
    const int64_t r = StandardPalette[colour] >> 16 & 0xFF, g = StandardPalette[colour] >> 8 & 0xFF,
                  b = StandardPalette[colour] & 0xFF;
    // The coefficients in millionths; each row of the chroma sums to zero, so greys give 128.
    return {Clamped(RoundedMillionths(299000 * r + 587000 * g + 114000 * b)),
            Clamped(128 + RoundedMillionths(-168736 * r - 331264 * g + 500000 * b)),
            Clamped(128 + RoundedMillionths(500000 * r - 418688 * g - 81312 * b))};
}

void PageToYuv(const uint8_t* page, const RecordingSettings& settings, YuvPicture& picture)
{
    static const struct Table {
        YuvColour colours[16];
        Table()
        {
            for (int i = 0; i < 16; ++i)
                colours[i] = PaletteYuv(i);
        }
    } table;

    thread_local std::vector<uint8_t> scaled;
    ScalePage(page, settings.scale, settings.aspect, scaled);
    const PictureSize size = ScaledSize(settings.scale, settings.aspect);
    const int chroma_width = size.width / 2, chroma_height = size.height / 2;
    picture.size = size;
    picture.y.resize(static_cast<size_t>(size.width) * size.height);
    picture.cb.resize(static_cast<size_t>(chroma_width) * chroma_height);
    picture.cr.resize(picture.cb.size());
    for (size_t i = 0; i < picture.y.size(); ++i)
        picture.y[i] = table.colours[scaled[i] & 15].y;
    for (int row = 0; row < chroma_height; ++row) {
        const uint8_t* top = &scaled[static_cast<size_t>(2 * row) * size.width];
        const uint8_t* bottom = top + size.width;
        for (int x = 0; x < chroma_width; ++x) {
            const YuvColour a = table.colours[top[2 * x] & 15], b = table.colours[top[2 * x + 1] & 15],
                            c = table.colours[bottom[2 * x] & 15], d = table.colours[bottom[2 * x + 1] & 15];
            const size_t at = static_cast<size_t>(row) * chroma_width + x;
            picture.cb[at] = static_cast<uint8_t>((a.cb + b.cb + c.cb + d.cb + 2) / 4);
            picture.cr[at] = static_cast<uint8_t>((a.cr + b.cr + c.cr + d.cr + 2) / 4);
        }
    }
}
