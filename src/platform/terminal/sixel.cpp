// Sixel pictures: the whole picture each time the page changed, every pixel drawn, black too
// (some terminals clear a sixel's background to their own), the screen beside it cleared to
// black (colour 16) as the window's bars are, in colour registers set to the
// palette. Registers are set in percent: the greys 85 and 170 become 33 % and 67 %, which the
// terminal turns back into 84 and 171. The picture keeps a row free below it, so the cursor
// the picture leaves below it never scrolls the screen, and the cursor is put back.
#include "platform/services/palette.h"
#include "platform/terminal/pixels.h"
#include "platform/terminal/terminal_encoder.h"

#include <algorithm>
#include <array>
#include <unistd.h>

namespace sixel_encoder {
namespace {

constexpr int BandHeight = 6;

struct SixelState {
    PixelLayout layout;
    PixelPicture picture;
    std::vector<uint8_t> registers;  // the colour number of each pixel
    bool needs_clear = true;
};

SixelState State;

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

int Percent(uint32_t channel) { return static_cast<int>((channel * 100 + 127) / 255); }

// The palette colour nearest to an output colour (sharp scaling blends at pixels' edges).
uint8_t NearestColour(uint32_t rgb)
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

void Begin(const TerminalGeometry& terminal, const DriverSettings& settings)
{
    const int most_width =
        terminal.sixel_width > 0 ? std::min(terminal.sixel_width, MostPictureWidth) : MostPictureWidth;
    const int most_height =
        terminal.sixel_height > 0 ? std::min(terminal.sixel_height, MostPictureHeight) : MostPictureHeight;
    // A row for the cursor below, and the picture's last band may reach past its height.
    const int cell_height =
        terminal.height >= terminal.rows && terminal.rows > 0 ? terminal.height / terminal.rows : UsualCellHeight;
    State.layout = FitPixelPicture(terminal, settings.aspect, settings.scaling, most_width, most_height,
                                   cell_height + BandHeight - 1);
    State.layout.shown_columns = State.layout.shown_rows = 0;  // a terminal shows sixels as they are
    BeginPixelPicture(State.picture, State.layout.width, State.layout.height, settings.scaling);
    State.registers.assign(State.picture.pixels.size(), 0);
    State.needs_clear = true;
}

// One band of six rows: a pass per colour in it, black too.
void AppendBand(int top, std::string& out)
{
    const int width = State.picture.width;
    const int rows = std::min(BandHeight, State.picture.height - top);
    const uint8_t* band = State.registers.data() + static_cast<size_t>(top) * width;
    unsigned present = 0;
    for (int i = 0; i < rows * width; ++i)
        present |= 1u << band[i];
    bool first_pass = true;
    for (int colour = 0; colour < 16; ++colour) {
        if ((present >> colour & 1) == 0)
            continue;
        if (!first_pass)
            out += '$';  // back to the band's start
        first_pass = false;
        out += '#';
        AppendNumber(out, colour);
        char run_character = 0;
        int run = 0;
        const auto flush = [&] {
            if (run > 3) {
                out += '!';
                AppendNumber(out, run);
                out += run_character;
            } else {
                out.append(static_cast<size_t>(run), run_character);
            }
        };
        int blank = 0;  // sixels of nothing, written only when something follows
        for (int x = 0; x < width; ++x) {
            int bits = 0;
            for (int r = 0; r < rows; ++r)
                bits |= (band[r * width + x] == colour) << r;
            if (bits == 0) {
                ++blank;
                continue;
            }
            const char character = static_cast<char>('?' + bits);
            if (blank > 0) {
                flush();
                run_character = '?';
                run = blank;
                blank = 0;
            }
            if (character != run_character) {
                flush();
                run_character = character;
                run = 0;
            }
            ++run;
        }
        flush();
    }
    out += '-';
}

void Encode(const uint8_t* page, std::string& out)
{
    if (!PaintPixelPicture(State.picture, page) && !State.needs_clear)
        return;
    const PixelPicture& picture = State.picture;
    unsigned present = 0;
    for (int j = picture.changed_top; j <= picture.changed_bottom; ++j) {
        const size_t start = static_cast<size_t>(j) * picture.width;
        uint32_t last_rgb = 0;
        uint8_t last_colour = 0;
        for (size_t i = start; i < start + static_cast<size_t>(picture.width); ++i) {
            const uint32_t rgb = picture.pixels[i];
            if (rgb != last_rgb) {
                last_rgb = rgb;
                last_colour = NearestColour(rgb);
            }
            State.registers[i] = last_colour;
        }
    }
    for (uint8_t colour : State.registers)
        present |= 1u << colour;
    if (State.needs_clear) {
        out += "\x1b[0;48;5;16m\x1b[2J\x1b[0m";  // the bars beside the picture black, as in the window
        State.needs_clear = false;
    }
    out += "\x1b"
           "7\x1b[";
    AppendNumber(out, State.layout.row + 1);
    out += ';';
    AppendNumber(out, State.layout.column + 1);
    out += "H\x1bP0;1;0q\"1;1;";
    AppendNumber(out, picture.width);
    out += ';';
    AppendNumber(out, picture.height);
    for (int colour = 0; colour < 16; ++colour) {
        if ((present >> colour & 1) == 0)
            continue;
        const uint32_t rgb = StandardPalette[colour];
        out += '#';
        AppendNumber(out, colour);
        out += ";2;";
        AppendNumber(out, Percent(rgb >> 16 & 0xFF));
        out += ';';
        AppendNumber(out, Percent(rgb >> 8 & 0xFF));
        out += ';';
        AppendNumber(out, Percent(rgb & 0xFF));
    }
    for (int top = 0; top < picture.height; top += BandHeight)
        AppendBand(top, out);
    out += "\x1b\\\x1b"
           "8";
}

// The picture goes with the screen the session leaves; a string terminator ends one cut off.
constexpr char Leave[] = "\x1b\\";
void End() {}

}  // namespace
}  // namespace sixel_encoder

const TerminalEncoder SixelEncoder = {sixel_encoder::Begin, sixel_encoder::Encode, sixel_encoder::Leave,
                                      sixel_encoder::End};
