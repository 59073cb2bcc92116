#include "platform/terminal/pixels.h"

#include "platform/services/display_timing.h"
#include "platform/services/page.h"
#include "platform/services/palette.h"

#include <algorithm>
#include <cstring>

PixelLayout FitPixelPicture(const TerminalGeometry& terminal, AspectMode aspect, ScalingMode scaling, int most_width,
                            int most_height, int spare_below)
{
    PixelLayout layout;
    const int columns = std::max(terminal.columns, 1), rows = std::max(terminal.rows, 1);
    if (terminal.width >= columns && terminal.height >= rows) {
        layout.cell_width = terminal.width / columns;
        layout.cell_height = terminal.height / rows;
    }
    const long area_width = static_cast<long>(layout.cell_width) * columns;
    const long area_height = std::max(static_cast<long>(layout.cell_height) * rows - spare_below, 1L);
    const long aspect_w = aspect == AspectMode::Crt ? 4 : PageWidth;
    const long aspect_h = aspect == AspectMode::Crt ? 3 : PageHeight;
    const long fit_width = std::min(area_width, long{std::max(most_width, 1)});
    const long fit_height = std::min(area_height, long{std::max(most_height, 1)});
    long height = std::min(fit_height, fit_width * aspect_h / aspect_w);
    if (scaling == ScalingMode::Integer && height >= PageHeight)
        height = height / PageHeight * PageHeight;
    const long width = std::min(fit_width, (height * aspect_w + aspect_h / 2) / aspect_h);
    layout.width = static_cast<int>(std::max(width, 1L));
    layout.height = static_cast<int>(std::max(height, 1L));
    // Shown at its own size, or larger by the terminal where the picture reached its most.
    const long shown_height = std::min(area_height, area_width * aspect_h / aspect_w);
    const long shown_width = std::min(area_width, (shown_height * aspect_w + aspect_h / 2) / aspect_h);
    const bool larger = shown_width > width + layout.cell_width || shown_height > height + layout.cell_height;
    const long placed_width = larger ? shown_width : width, placed_height = larger ? shown_height : height;
    const long left = (area_width - placed_width) / 2, top = (area_height - placed_height) / 2;
    layout.column = static_cast<int>(left / layout.cell_width);
    layout.row = static_cast<int>(top / layout.cell_height);
    layout.offset_x = static_cast<int>(left % layout.cell_width);
    layout.offset_y = static_cast<int>(top % layout.cell_height);
    if (larger) {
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
    first.assign(static_cast<size_t>(page_pixels), output_pixels);
    last.assign(static_cast<size_t>(page_pixels), -1);
    for (int i = 0; i < output_pixels; ++i) {
        const int s = static_cast<int>((2L * i + 1) * page_pixels / (2L * output_pixels));
        source[i] = s;
        first[s] = std::min(first[s], i);
        last[s] = std::max(last[s], i);
    }
}

}  // namespace

void BeginPixelPicture(PixelPicture& picture, int width, int height, ScalingMode scaling)
{
    picture.width = width;
    picture.height = height;
    picture.crt = scaling == ScalingMode::Crt && width >= PageWidth && height >= CrtLeastHeight;
    const bool crt_shown_sharp = scaling == ScalingMode::Crt && !picture.crt;
    if (crt_shown_sharp)
        NoteDisplayFallback(CrtFallbackLine(height), true);
    picture.sharp = (scaling == ScalingMode::Sharp || crt_shown_sharp) && width >= PageWidth && height >= PageHeight;
    if (picture.sharp)
        picture.sharp_picture = MakeSharpPicture(0, 0, width, height);
    if (picture.crt)
        picture.crt_picture = MakeCrtPicture(0, 0, width, height);
    NearestAxis(PageWidth, width, picture.source_x, picture.first_x, picture.last_x);
    NearestAxis(PageHeight, height, picture.source_y, picture.first_y, picture.last_y);
    picture.pixels.assign(static_cast<size_t>(width) * height, 0);
    picture.page.assign(PageSize, 0);
    picture.painted = false;
}

bool PaintPixelPicture(PixelPicture& picture, const uint8_t* page)
{
    picture.changed_top = picture.height;
    picture.changed_bottom = -1;
    if (!picture.painted) {
        picture.painted = true;
        std::memcpy(picture.page.data(), page, PageSize);
        if (picture.crt) {
            PaintCrtPicture(picture.crt_picture, page, picture.pixels.data(), picture.width);
        } else if (picture.sharp) {
            PaintSharpPicture(picture.sharp_picture, page, picture.pixels.data(), picture.width);
        } else {
            for (int j = 0; j < picture.height; ++j) {
                const uint8_t* row = page + picture.source_y[j] * PageWidth;
                uint32_t* line = picture.pixels.data() + static_cast<size_t>(j) * picture.width;
                for (int i = 0; i < picture.width; ++i)
                    line[i] = StandardPalette[row[picture.source_x[i]] & 15];
            }
        }
        picture.changed_top = 0;
        picture.changed_bottom = picture.height - 1;
        return true;
    }
    if (picture.crt) {
        PaintCrtChanges(picture.crt_picture, page, picture.page.data(), picture.pixels.data(), picture.width);
        for (int y = 0; y < PageHeight; ++y) {
            if (std::memcmp(page + y * PageWidth, picture.page.data() + y * PageWidth, PageWidth) == 0)
                continue;
            picture.changed_top = std::min(picture.changed_top, picture.crt_picture.first_row[static_cast<size_t>(y)]);
            picture.changed_bottom = std::max(picture.changed_bottom, picture.crt_picture.last_row[static_cast<size_t>(y)]);
        }
        std::memcpy(picture.page.data(), page, PageSize);
        return picture.changed_bottom >= 0;
    }
    for (int y = 0; y < PageHeight; ++y) {
        const uint8_t* row = page + y * PageWidth;
        uint8_t* last_row = picture.page.data() + y * PageWidth;
        if (std::memcmp(row, last_row, PageWidth) == 0)
            continue;  // a point cloud leaves most rows as they were
        const int top = picture.sharp ? picture.sharp_picture.rows.first_output[y] : picture.first_y[y];
        const int bottom = picture.sharp ? picture.sharp_picture.rows.last_output[y] : picture.last_y[y];
        for (int x = 0; x < PageWidth; ++x) {
            if (row[x] == last_row[x])
                continue;
            last_row[x] = row[x];
            if (picture.sharp) {
                // Also the blends at its edges, with its neighbours as they are now.
                PaintSharpPixel(picture.sharp_picture, page, x, y, picture.pixels.data(), picture.width);
                continue;
            }
            const uint32_t colour = StandardPalette[row[x] & 15];
            for (int j = top; j <= bottom; ++j) {
                uint32_t* line = picture.pixels.data() + static_cast<size_t>(j) * picture.width;
                for (int i = picture.first_x[x]; i <= picture.last_x[x]; ++i)
                    line[i] = colour;
            }
        }
        if (top <= bottom) {
            picture.changed_top = std::min(picture.changed_top, top);
            picture.changed_bottom = std::max(picture.changed_bottom, bottom);
        }
    }
    return picture.changed_bottom >= 0;
}
