#include "platform/presentation/scaler.h"

#include "platform/presentation/nearest.h"
#include "platform/services/page.h"

#include <algorithm>

PictureRect FitPicture(int width, int height, bool four_by_three, bool whole_vertical_factor)
{
    const long aspect_w = four_by_three ? 4 : PageWidth, aspect_h = four_by_three ? 3 : PageHeight;
    long picture_w = width, picture_h = width * aspect_h / aspect_w;
    if (picture_h > height) {
        picture_h = height;
        picture_w = height * aspect_w / aspect_h;
    }
    if (whole_vertical_factor && picture_h >= PageHeight) {
        picture_h = picture_h / PageHeight * PageHeight;
        picture_w = picture_h * aspect_w / aspect_h;
    }
    return {static_cast<int>((width - picture_w) / 2), static_cast<int>((height - picture_h) / 2),
            static_cast<int>(picture_w), static_cast<int>(picture_h)};
}

AreaAxis MakeAreaAxis(int page_pixels, int output_pixels)
{
    // In units where a page pixel is output_pixels long and an output pixel page_pixels long.
    const long long n = page_pixels, p = output_pixels;
    AreaAxis axis;
    axis.taps.resize(static_cast<size_t>(output_pixels));
    axis.first_output.assign(static_cast<size_t>(page_pixels), output_pixels);
    axis.last_output.assign(static_cast<size_t>(page_pixels), -1);
    const auto shows = [&axis](int source, int output) {
        axis.first_output[source] = std::min(axis.first_output[source], output);
        axis.last_output[source] = std::max(axis.last_output[source], output);
    };
    for (int j = 0; j < output_pixels; ++j) {
        const long long start = j * n;
        const int source = static_cast<int>(start / p);
        const long long covered = std::min((source + 1) * p, start + n) - start;
        const int weight = static_cast<int>((covered * FullWeight + n / 2) / n);
        axis.taps[j] = {source, weight};
        if (weight > 0)
            shows(source, j);
        if (weight < FullWeight)
            shows(source + 1, j);
    }
    axis.alone.assign(static_cast<size_t>(page_pixels), 1);
    for (int j = 0; j < output_pixels; ++j) {
        const AreaTap tap = axis.taps[j];
        if (tap.weight < FullWeight) {
            axis.alone[tap.source] = 0;
            axis.alone[tap.source + 1] = 0;
        }
    }
    return axis;
}

AreaAxis MakeNearestAxis(int page_pixels, int output_pixels)
{
    AreaAxis axis;
    axis.taps.resize(static_cast<size_t>(output_pixels));
    axis.first_output.resize(static_cast<size_t>(page_pixels));
    axis.last_output.resize(static_cast<size_t>(page_pixels));
    for (int j = 0; j < output_pixels; ++j)
        axis.taps[j] = {NearestSource(j, page_pixels, output_pixels), FullWeight};
    for (int s = 0; s < page_pixels; ++s) {
        axis.first_output[s] = NearestFirst(s, page_pixels, output_pixels);
        axis.last_output[s] = NearestFirst(s + 1, page_pixels, output_pixels) - 1;
    }
    axis.alone.assign(static_cast<size_t>(page_pixels), 1);
    return axis;
}

SharpPicture MakeNearestPicture(int left, int top, int width, int height, const uint32_t* colours)
{
    SharpPicture picture{left, top, MakeNearestAxis(PageWidth, width), MakeNearestAxis(PageHeight, height)};
    std::copy(colours, colours + 16, picture.colours);
    return picture;
}

SharpPicture MakeSharpPicture(int left, int top, int width, int height, const uint32_t* colours)
{
    SharpPicture picture{left, top, MakeAreaAxis(PageWidth, width), MakeAreaAxis(PageHeight, height)};
    std::copy(colours, colours + 16, picture.colours);
    return picture;
}

uint32_t BlendColours(uint32_t a, uint32_t b, int weight_of_a)
{
    // Red and blue side by side in one product, green in another; each rounded to nearest.
    const uint32_t w = static_cast<uint32_t>(weight_of_a), rest = FullWeight - w;
    const uint32_t red_blue = ((a & 0xFF00FF) * w + (b & 0xFF00FF) * rest + 0x800080) >> 8 & 0xFF00FF;
    const uint32_t green = ((a & 0xFF00) * w + (b & 0xFF00) * rest + 0x8000) >> 8 & 0xFF00;
    return red_blue | green | (a & b & 0xFF000000);
}

namespace {

// One output pixel: the page pixels under it, blended across and then down.
uint32_t OutputColour(const SharpPicture& picture, const uint8_t* page, int i, int j)
{
    const AreaTap across = picture.columns.taps[i], down = picture.rows.taps[j];
    const auto row_colour = [&](int y) {
        const uint8_t* row = page + y * PageWidth;
        const uint32_t left = picture.colours[row[across.source] & 15];
        if (across.weight == FullWeight || row[across.source] == row[across.source + 1])
            return left;
        return BlendColours(left, picture.colours[row[across.source + 1] & 15], across.weight);
    };
    const uint32_t upper = row_colour(down.source);
    if (down.weight == FullWeight)
        return upper;
    return BlendColours(upper, row_colour(down.source + 1), down.weight);
}

}  // namespace

void PaintSharpPixel(const SharpPicture& picture, const uint8_t* page, int x, int y, uint32_t* output, int pitch)
{
    // Where the pixel covers whole output pixels it shows alone; only its edges need blending,
    // and output pixels with the same taps across show the same colour.
    const uint32_t own = picture.colours[page[y * PageWidth + x] & 15];
    const int left = picture.columns.first_output[x], right = picture.columns.last_output[x];
    if (picture.columns.alone[x]) {
        // Every column shows this page column alone: a row's colour is the same across.
        const AreaTap* taps = picture.rows.taps.data();
        const uint8_t* column = page + x;
        const int first = picture.rows.first_output[y], last = picture.rows.last_output[y], width = right - left + 1;
        uint32_t* line = output + static_cast<long>(picture.top + first) * pitch + picture.left + left;
        for (int j = first; j <= last; ++j, line += pitch) {
            const AreaTap down = taps[j];
            uint32_t colour = own;
            if (down.weight != FullWeight) {
                const uint8_t upper = column[down.source * PageWidth], lower = column[(down.source + 1) * PageWidth];
                if (upper != lower)
                    colour = BlendColours(picture.colours[upper & 15], picture.colours[lower & 15], down.weight);
            }
            for (int i = 0; i < width; ++i)
                line[i] = colour;
        }
        return;
    }
    for (int j = picture.rows.first_output[y]; j <= picture.rows.last_output[y]; ++j) {
        uint32_t* line = output + static_cast<long>(picture.top + j) * pitch + picture.left;
        const bool whole_row = picture.rows.taps[j].weight == FullWeight;
        AreaTap last{-1, 0};
        uint32_t colour = 0;
        for (int i = left; i <= right; ++i) {
            const AreaTap across = picture.columns.taps[i];
            if (across.source != last.source || across.weight != last.weight) {
                last = across;
                colour = whole_row && across.weight == FullWeight ? own : OutputColour(picture, page, i, j);
            }
            line[i] = colour;
        }
    }
}

void PaintSharpPicture(const SharpPicture& picture, const uint8_t* page, uint32_t* output, int pitch)
{
    const int width = static_cast<int>(picture.columns.taps.size());
    for (int j = 0; j < static_cast<int>(picture.rows.taps.size()); ++j) {
        uint32_t* line = output + static_cast<long>(picture.top + j) * pitch + picture.left;
        for (int i = 0; i < width; ++i)
            line[i] = OutputColour(picture, page, i, j);
    }
}
