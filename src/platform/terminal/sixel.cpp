// Sixel pictures: the whole picture each time the page changed (its bands without a changed
// row as they were encoded last), every pixel drawn, black too (some terminals clear a sixel's
// background to their own), the screen beside it cleared to black (colour 16) as the window's
// bars are, in colour registers set to the
// palette. Registers are set in percent: the greys 85 and 170 become 33 % and 67 %, which the
// terminal turns back into 84 and 171. The picture keeps a row free below it, so the cursor
// the picture leaves below it never scrolls the screen, and the cursor is put back.
#include "platform/services/display_timing.h"
#include "platform/services/palette.h"
#include "platform/terminal/pixels.h"
#include "platform/terminal/terminal_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unistd.h>

namespace sixel_encoder {
namespace {

constexpr int BandHeight = 6;

struct SixelState {
    PixelLayout layout;
    PixelPicture picture;              // its colours are the registers of each pixel
    std::vector<std::string> bands;    // each band of six rows as last encoded
    std::vector<unsigned> band_colours;  // and the colours in it, a bit each
    std::vector<uint8_t> column_bits;  // AppendBand's: by colour, each column's six bits
    bool needs_clear = true;
};

SixelState State;

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

int Percent(uint32_t channel) { return static_cast<int>((channel * 100 + 127) / 255); }

void Begin(const TerminalGeometry& terminal, const DriverSettings& settings)
{
    const int most_width =
        terminal.sixel_width > 0 ? std::min(terminal.sixel_width, MostPictureWidth) : MostPictureWidth;
    const int most_height =
        terminal.sixel_height > 0 ? std::min(terminal.sixel_height, MostPictureHeight) : MostPictureHeight;
    // A row for the cursor below, and the picture's last band may reach past its height.
    const int cell_height =
        terminal.height >= terminal.rows && terminal.rows > 0 ? terminal.height / terminal.rows : UsualCellHeight;
    // A sixel's colour registers cannot hold the monitor's shades: crt is shown sharp.
    ScalingMode scaling = settings.scaling;
    if (scaling == ScalingMode::Crt) {
        NoteDisplayFallback("scaling = crt is not drawn in sixel pictures; they show it sharp", true);
        scaling = ScalingMode::Sharp;
    }
    State.layout =
        FitPixelPicture(terminal, settings.aspect, scaling, most_width, most_height, cell_height + BandHeight - 1);
    State.layout.shown_columns = State.layout.shown_rows = 0;  // a terminal shows sixels as they are
    BeginPixelPicture(State.picture, State.layout.width, State.layout.height, scaling, PixelCopy::Colours);
    const size_t bands = static_cast<size_t>((State.layout.height + BandHeight - 1) / BandHeight);
    State.bands.assign(bands, std::string());
    State.band_colours.assign(bands, 0);
    State.column_bits.assign(static_cast<size_t>(State.layout.width) * 16, 0);
    State.needs_clear = true;
}

// One band of six rows, encoded again: a pass per colour in it, black too.
void EncodeBand(int band_number)
{
    std::string& out = State.bands[static_cast<size_t>(band_number)];
    out.clear();
    const int width = State.picture.width, top = band_number * BandHeight;
    const int rows = std::min(BandHeight, State.picture.height - top);
    const uint8_t* band = State.picture.colours.data() + static_cast<size_t>(top) * width;
    // Each column's six bits for every colour in one pass over the band, which is mostly black:
    // black is where no other colour is, and eight black pixels at a time are passed over.
    unsigned present = 0;
    uint8_t* const bits_of = State.column_bits.data();
    uint8_t* const lit = bits_of;  // colour 0's row holds the lit bits until the end
    std::fill_n(lit, width, uint8_t{0});
    for (int r = 0; r < rows; ++r) {
        const uint8_t* row = band + r * width;
        const auto take = [&](int x) {
            const int colour = row[x] & 15;
            if (colour == 0)
                return;
            if ((present >> colour & 1) == 0) {
                present |= 1u << colour;
                std::fill_n(bits_of + static_cast<size_t>(colour) * width, width, uint8_t{0});
            }
            bits_of[static_cast<size_t>(colour) * width + x] |= static_cast<uint8_t>(1 << r);
            lit[x] |= static_cast<uint8_t>(1 << r);
        };
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            uint64_t eight;
            std::memcpy(&eight, row + x, sizeof eight);
            if (eight != 0)
                for (int k = 0; k < 8; ++k)
                    take(x + k);
        }
        for (; x < width; ++x)
            take(x);
    }
    const uint8_t all_rows = static_cast<uint8_t>((1 << rows) - 1);
    for (int x = 0; x < width; ++x) {
        lit[x] ^= all_rows;  // now black's bits
        if (lit[x] != 0)
            present |= 1;
    }
    State.band_colours[static_cast<size_t>(band_number)] = present;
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
        const uint8_t* column_bits = State.column_bits.data() + static_cast<size_t>(colour) * width;
        for (int x = 0; x < width; ++x) {
            const int bits = column_bits[x];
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
    const bool whole = State.needs_clear;
    if (!PaintPixelPicture(State.picture, page) && !whole)
        return;
    const PixelPicture& picture = State.picture;
    // Only the bands with changed rows are encoded again.
    const int bands = static_cast<int>(State.bands.size());
    const int first = whole ? 0 : picture.changed_top / BandHeight;
    const int last = whole ? bands - 1 : picture.changed_bottom / BandHeight;
    for (int band = first; band <= last; ++band)
        EncodeBand(band);
    unsigned present = 0;
    for (unsigned colours : State.band_colours)
        present |= colours;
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
    for (const std::string& band : State.bands)
        out += band;
    out += "\x1b\\\x1b"
           "8";
}

// The picture goes with the screen the session leaves; a string terminator ends one cut off.
constexpr char Leave[] = "\x1b\\";
void End() {}

}  // namespace
}  // namespace sixel_encoder

const TerminalEncoder SixelEncoder = {sixel_encoder::Begin, sixel_encoder::Encode, sixel_encoder::Leave,
                                      sixel_encoder::End, nullptr};
