/*
 * Fits the page into a window and paints it there as 32-bit pixels. LayOutLetterbox must run
 * first: it works out the picture's place and stores the window column and row where each page
 * pixel begins, and a sharp picture when that mode can be used. RowsShowing and the painting
 * functions read that stored layout, so a new window size or setting needs a new layout.
 */
#include "platform/letterbox.h"

#include "platform/palette.h"

int PictureHeightAtScaleOne(const DriverSettings& settings)
{
    return settings.aspect == AspectMode::Crt ? 480 : PageHeight;
}

void LayOutLetterbox(Letterbox& box, const DriverSettings& settings, int width, int height, bool xrgb)
{
    box.width = width;
    box.height = height;
    const long aspect_w = settings.aspect == AspectMode::Crt ? 4 : PageWidth;
    const long aspect_h = settings.aspect == AspectMode::Crt ? 3 : PageHeight;
    long picture_w = width, picture_h = width * aspect_h / aspect_w;
    // The full width was tried first; a picture too tall for the window is fitted by height
    // instead. At 4:3 in 1920 by 1080 the height would be 1440, so the picture becomes 1440 by
    // 1080.
    if (picture_h > height) {
        picture_h = height;
        picture_w = height * aspect_w / aspect_h;
    }
    // Rounds the height down to a multiple of 350: 1080 becomes 1050, and the 4:3 width 1400. A
    // picture lower than the page stays as fitted, since rounding would make it zero.
    if (settings.scaling == ScalingMode::Integer && picture_h >= PageHeight) {
        picture_h = picture_h / PageHeight * PageHeight;
        picture_w = picture_h * aspect_w / aspect_h;
    }
    const long left = (width - picture_w) / 2, top = (height - picture_h) / 2;
    // There is one entry more than there are pixels, so the last pixel's end can be read at x + 1.
    for (int x = 0; x <= PageWidth; ++x)
        box.column_start[x] = static_cast<int>(left + x * picture_w / PageWidth);
    for (int y = 0; y <= PageHeight; ++y)
        box.row_start[y] = static_cast<int>(top + y * picture_h / PageHeight);
    box.reduced = picture_w < PageWidth || picture_h < PageHeight;
    box.sharp = settings.scaling == ScalingMode::Sharp && xrgb && picture_w >= PageWidth && picture_h >= PageHeight;
    if (box.sharp)
        box.sharp_picture = MakeSharpPicture(static_cast<int>(left), static_cast<int>(top),
                                             static_cast<int>(picture_w), static_cast<int>(picture_h));
}

RowSpan RowsShowing(const Letterbox& box, int first, int last)
{
    int top = box.row_start[first], bottom = std::max(box.row_start[last], top + 1);
    if (box.sharp) {
        top = box.sharp_picture.top + box.sharp_picture.rows.first_output[first];
        bottom = box.sharp_picture.top + box.sharp_picture.rows.last_output[last - 1] + 1;
    }
    return {top, std::min(bottom, box.height)};
}

void PaintLetterboxPixel(const Letterbox& box, const uint8_t* page, int x, int y, uint32_t* pixels, int pitch)
{
    if (box.sharp) {
        PaintSharpPixel(box.sharp_picture, page, x, y, pixels, pitch);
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
    // Colour 0 is already there from the fill. Skipping it also keeps it from covering a lit
    // neighbour that shares its window pixel in a reduced picture.
    for (int i = 0; i < PageSize; ++i)
        if (page[i] != 0)
            PaintLetterboxPixel(box, page, i % PageWidth, i / PageWidth, pixels, pitch);
}

// The weights add up to 1000, so results run from 0 to 255000.
int ColourLuminance(uint8_t colour)
{
    const uint32_t rgb = StandardPalette[colour & 15];
    return 299 * static_cast<int>(rgb >> 16 & 0xFF) + 587 * static_cast<int>(rgb >> 8 & 0xFF) +
           114 * static_cast<int>(rgb & 0xFF);
}
