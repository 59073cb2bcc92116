// Pictures of real pixels in a terminal (kitty graphics, sixel): the page fitted to the
// terminal's pixels as in the window (4:3, or square pixels), and painted where it changed.
#pragma once

#include "platform/settings/settings.h"
#include "platform/presentation/scaler.h"
#include "platform/terminal/terminal_encoder.h"

#include <cstdint>
#include <vector>

// A picture is at most twice the 4:3 page each way, whatever size the terminal claims: its
// memory and work stay those of a page (kitty scales it up further itself). scaling = crt needs
// 1050 rows: kitty's pictures may then be as large as 1080p's.
constexpr int MostPictureWidth = 1280, MostPictureHeight = 960;
constexpr int MostCrtPictureWidth = 1440, MostCrtPictureHeight = 1080;

// A cell of a terminal that does not say, in pixels.
constexpr int UsualCellWidth = 8, UsualCellHeight = 16;

struct PixelLayout {
    int width = 1, height = 1;       // the picture, in pixels
    int column = 0, row = 0;         // its top left cell, 0-based
    int offset_x = 0, offset_y = 0;  // and where in that cell it starts, in pixels
    int cell_width = UsualCellWidth, cell_height = UsualCellHeight;
    int shown_columns = 0, shown_rows = 0;  // the cells it covers when shown larger (kitty)
};

// The largest picture of the aspect that fits the terminal, no larger than most_width x
// most_height, centred; `spare_below` pixels at the bottom stay free. With integer scaling its
// height is a whole number of page heights, where one fits.
PixelLayout FitPixelPicture(const TerminalGeometry& terminal, AspectMode aspect, ScalingMode scaling, int most_width,
                            int most_height, int spare_below);

// The page in width x height pixels of 0xRRGGBB: sharp or crt (scaler.h) where the picture is
// at least the page's size and `scaling` asks for it (crt shown sharp in fewer than
// CrtLeastHeight rows, said once), otherwise (integer too) each pixel the nearest page pixel.
struct PixelPicture {
    int width = 0, height = 0;
    bool sharp = false;
    SharpPicture sharp_picture;
    bool crt = false;
    CrtPicture crt_picture;
    std::vector<int> source_x, source_y;                // nearest: the page pixel each pixel shows
    std::vector<int> first_x, last_x, first_y, last_y;  // and the pixels each page pixel shows in
    std::vector<uint32_t> pixels;
    uint32_t* into = nullptr;  // where the picture is painted instead of `pixels`, if anywhere
    const uint32_t* palette = nullptr;  // the colours' words there
    std::vector<unsigned char> rgb;  // PixelCopy::Rgb: the same pixels as bytes red, green, blue
    std::vector<uint8_t> colours;    // PixelCopy::Colours: the palette colour nearest each pixel
    // The nearest palette colours found, by a hash of the colour (sharp blends make a few).
    uint32_t nearest_of[256] = {}, nearest_is[256] = {};
    std::vector<uint8_t> page;       // the page painted last
    bool painted = false;
    // The rectangle of pixels the last PaintPixelPicture changed (none: bottom < top).
    int changed_top = 0, changed_bottom = -1, changed_left = 0, changed_right = -1;
};

// What painting keeps besides `pixels`, converting only the pixels it paints.
enum class PixelCopy { None, Rgb, Colours };

// With `rgba_into`, the picture is painted there (width x height words), each pixel's bytes
// red, green, blue and 255 in memory, instead of in `pixels`.
void BeginPixelPicture(PixelPicture& picture, int width, int height, ScalingMode scaling,
                       PixelCopy copy = PixelCopy::None, uint32_t* rgba_into = nullptr);

// The picture's rows that page rows first..last show in (and blend into): top..bottom, or
// bottom < top where they show in none.
void PictureRowsOf(const PixelPicture& picture, int first, int last, int& top, int& bottom);

// The palette colour nearest to a colour of the picture (sharp scaling blends at pixels' edges).
uint8_t NearestPaletteColour(uint32_t rgb);

// Paints what changed since the last page (all of it the first time); false when nothing did.
bool PaintPixelPicture(PixelPicture& picture, const uint8_t* page);
