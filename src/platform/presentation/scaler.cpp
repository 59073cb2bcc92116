#include "platform/presentation/scaler.h"

#include "platform/presentation/nearest.h"
#include "platform/services/page.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

namespace {

// The monitor (docs/crt.md says why these numbers).
constexpr double GrilleOn = 1.8, GrilleOff = 0.6;  // a column's own phosphor and the other two; 1 on average
constexpr double SpotEdge = 0.15;                 // the horizontal spot's soft edges, page pixels each side
constexpr double ToneKnee = 0.75;                 // light above it is compressed toward white
constexpr int LightUnit = 4096;  // of the lines' light
constexpr int ShareUnit = 128;   // of a page column's share of an output column
// Red, green and blue side by side in 64 bits, each below 2^21: two lines' light times a whole
// share stays in its lane.
constexpr int LaneBits = 21;
constexpr uint32_t MostLineLight = 8191;
constexpr uint64_t Lane = (uint64_t{1} << LaneBits) - 1;
constexpr int CrtColours = 16, CrtChannels = 3;

// A channel's 8-bit value as the monitor's light: gamma 2.5.
double MonitorLight(double value)
{
    const double a = value / 255;
    return a * a * std::sqrt(a);
}

// Light as the output shows it: gamma 2.25.
double OutputLight(double value)
{
    const double a = value / 255;
    return a * a * std::sqrt(std::sqrt(a));
}

// The beam's radius in line pitches: 0.4 for a spot too dim to see, 0.75 for white.
double BeamRadius(double luminance) { return 0.4 + 0.35 * std::sqrt(luminance); }

// The beam's vertical profile at `t` line pitches from its centre: (1 - (t/r)^2)^4 inside its
// radius r, nothing beyond.
double BeamProfile(double t, double radius)
{
    const double u = t / radius;
    if (u <= -1 || u >= 1)
        return 0;
    const double q = 1 - u * u, q2 = q * q;
    return q2 * q2;
}

// What comes past the knee is squeezed into what is left below 1: never reaching it.
double ToneMapped(double light)
{
    if (light <= ToneKnee)
        return light;
    const double u = (light - ToneKnee) / (1 - ToneKnee);
    return ToneKnee + (1 - ToneKnee) * (u / (1 + u));
}

long FloorDivide(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// 2.0 at most: the greys' peaks lie below (white's is 1.64); the narrow beams of light blue, red
// and magenta peak higher and are cut there, which the tone map shows within 3 of 255 steps.
uint64_t Quantised(double value)
{
    return static_cast<uint64_t>(std::min(static_cast<long>(value * LightUnit + 0.5), long{MostLineLight}));
}

uint32_t CrtWord(const CrtPicture& picture, uint32_t red, uint32_t green, uint32_t blue)
{
    if (picture.words == CrtWords::CanvasRgba)
        return 0xFF000000 | blue << 16 | green << 8 | red;
    return red << 16 | green << 8 | blue;
}

// Row j of the rectangle, painted a span of output pixels at a time. Each page column's light in
// the row (from its two lines) is summed as the span reaches it, and each output pixel takes it
// from its two page columns by their shares; the grille's gain is in the tone table of the
// channel's place in the triad. Painting only reads the page: a pixel painted again is the same.
class CrtRowPainter {
public:
    CrtRowPainter(const CrtPicture& picture, const uint8_t* page, int j, uint32_t* line)
        : columns_(picture.columns.data()), last_column_(picture.last_column.data()),
          whole_shares_(picture.whole_shares), line_(line),
          black_(CrtWord(picture, 0, 0, 0)),
          red_shift_(picture.words == CrtWords::Xrgb ? 16 : 0), own_(picture.tone_own.data()),
          other_(picture.tone_other.data()), tones_(picture.tones.data())
    {
        static const uint8_t Unlit[PageWidth] = {};
        const int y0 = picture.row_line[static_cast<size_t>(j)];
        upper_ = y0 >= 0 ? page + y0 * PageWidth : Unlit;
        lower_ = y0 + 1 < PageHeight ? page + (y0 + 1) * PageWidth : Unlit;
        light0_ = picture.row_light.data() + static_cast<size_t>(j) * 2 * CrtColours;
        light1_ = light0_ + CrtColours;
    }

    // Output pixels `from` to `to` of the row.
    void Paint(int from, int to) const
    {
        if (whole_shares_) {
            PaintWholeShares(from, to);
            return;
        }
        PaintShares(from, to);
    }

private:
    // Where every output column shows one page column alone (3 a page pixel at 1920 across), a
    // page column's light gives the words of its three places in the triad, and its output
    // columns each take the word of their place: the same as the products and shifts give.
    void PaintWholeShares(int from, int to) const
    {
        const int red_shift = red_shift_, blue_shift = 16 - red_shift_;
        for (int i = from; i <= to;) {
            const CrtColumn column = columns_[i];
            const int x = column.share != 0 ? column.pixel : column.pixel + 1;
            const uint64_t light = Light(x);
            const uint32_t red = tones_[light & Lane], green = tones_[light >> LaneBits & Lane],
                           blue = tones_[light >> 2 * LaneBits];
            const uint32_t red_own = (red & 0xFF) << red_shift, red_other = (red >> 8) << red_shift;
            const uint32_t green_own = (green & 0xFF) << 8, green_other = (green >> 8) << 8;
            const uint32_t blue_own = (blue & 0xFF) << blue_shift, blue_other = (blue >> 8) << blue_shift;
            const uint32_t words[3] = {black_ | red_own | green_other | blue_other,
                                       black_ | red_other | green_own | blue_other,
                                       black_ | red_other | green_other | blue_own};
            for (const int last = std::min(to, last_column_[x]); i <= last; ++i)
                line_[i] = words[columns_[i].phase];
        }
    }

    void PaintShares(int from, int to) const
    {
        // The light of the two page columns under the output pixel, carried along the span: the
        // picture is at least as wide as the page, so the next output column's page column is
        // the same or the next.
        int x = columns_[from].pixel;
        uint64_t left_light = Light(x), right_light = Light(x + 1);
        // Half a share in each lane, so that the shifts round to nearest; no lane carries over.
        constexpr uint64_t Half = ShareUnit / 2 * (1 | uint64_t{1} << LaneBits | uint64_t{1} << 2 * LaneBits);
        constexpr int ShareBits = 7;
        static_assert(1 << ShareBits == ShareUnit);
        constexpr uint64_t Index = Lane >> ShareBits;
        const int red_shift = red_shift_, blue_shift = 16 - red_shift_;
        const uint8_t *own = own_, *other = other_;
        const auto paint = [&](int i, const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
            const CrtColumn column = columns_[i];
            if (column.pixel != x) {
                ++x;
                left_light = right_light;
                right_light = Light(x + 1);
            }
            const uint64_t sum = left_light * column.share + right_light * (ShareUnit - column.share) + Half;
            line_[i] = black_ | uint32_t{red[sum >> ShareBits & Index]} << red_shift |
                       uint32_t{green[sum >> (LaneBits + ShareBits) & Index]} << 8 |
                       uint32_t{blue[sum >> (2 * LaneBits + ShareBits)]} << blue_shift;
        };
        // Column i is at place i % 3 of the grille's triad: up to the first triad, then whole ones.
        int i = from;
        switch (columns_[from].phase) {
        case 1:
            paint(i++, other, own, other);
            if (i > to)
                return;
            [[fallthrough]];
        case 2:
            paint(i++, other, other, own);
            break;
        default:
            break;
        }
        for (; i + 2 <= to; i += 3) {
            paint(i, own, other, other);
            paint(i + 1, other, own, other);
            paint(i + 2, other, other, own);
        }
        if (i <= to)
            paint(i++, own, other, other);
        if (i <= to)
            paint(i, other, own, other);
    }

    // Page column x's light in the row; -1 and PageWidth are the unlit edges.
    uint64_t Light(int x) const
    {
        if (static_cast<unsigned>(x) >= static_cast<unsigned>(PageWidth))
            return 0;
        return light0_[upper_[x] & 15] + light1_[lower_[x] & 15];
    }

    const CrtColumn* columns_;
    const int* last_column_;
    bool whole_shares_;
    uint32_t* line_;
    uint32_t black_;
    int red_shift_;
    const uint8_t *upper_, *lower_;
    const uint8_t *own_, *other_;  // the tone tables of a column's own channel and of the other two
    const uint16_t* tones_;        // both in one: own, other << 8
    const uint64_t *light0_, *light1_;
};

}  // namespace

std::string CrtFallbackLine(int rows)
{
    return "scaling = crt needs " + std::to_string(CrtLeastHeight) + " rows (" + std::to_string(CrtLeastRowsPerLine) +
           " a page line) to show its scanlines; in " + std::to_string(rows) + " it is shown sharp";
}

CrtPicture MakeCrtPicture(int left, int top, int width, int height, CrtWords words)
{
    CrtPicture picture;
    picture.left = left;
    picture.top = top;
    picture.width = width;
    picture.height = height;
    picture.words = words;
    const long w = width, h = height;

    double intensity[CrtColours][CrtChannels] = {}, radius[CrtColours] = {};
    for (int c = 0; c < CrtColours; ++c) {
        const uint32_t rgb = StandardPalette[c];
        for (int ch = 0; ch < CrtChannels; ++ch)
            intensity[c][ch] = MonitorLight(static_cast<double>(rgb >> (16 - 8 * ch) & 0xFF));
        radius[c] = BeamRadius(0.2126 * intensity[c][0] + 0.7152 * intensity[c][1] + 0.0722 * intensity[c][2]);
    }

    // Distances in units of 1/(2h) of a line pitch, where the centre of row j is at (2j + 1) * 350
    // and that of line y at (2y + 1) * h.
    picture.row_line.resize(static_cast<size_t>(height));
    for (long j = 0; j < h; ++j)
        picture.row_line[static_cast<size_t>(j)] = static_cast<int>(FloorDivide((2 * j + 1) * PageHeight - h, 2 * h));
    picture.row_light.assign(static_cast<size_t>(height) * 2 * CrtColours, 0);
    const double pitch = static_cast<double>(h) / PageHeight;
    const long reach = h / PageHeight + 2;  // rows either side of a line's centre that it may light
    for (long y = 0; y < PageHeight; ++y) {
        const long centre_row = ((2 * y + 1) * h) / (2 * PageHeight);
        for (int c = 1; c < CrtColours; ++c) {
            std::vector<double> profile(static_cast<size_t>(2 * reach + 1), 0.0);
            double sum = 0;
            for (long j = centre_row - reach; j <= centre_row + reach; ++j) {
                const double t = static_cast<double>((2 * j + 1) * PageHeight - (2 * y + 1) * h) / static_cast<double>(2 * h);
                profile[static_cast<size_t>(j - centre_row + reach)] = BeamProfile(t, radius[c]);
                sum += profile[static_cast<size_t>(j - centre_row + reach)];
            }
            // Every line gives the light of a pitch of its colour, however the rows fall across it.
            for (long j = std::max(centre_row - reach, 0L); j <= std::min(centre_row + reach, h - 1); ++j) {
                const double share = profile[static_cast<size_t>(j - centre_row + reach)] * pitch / sum;
                if (share == 0)
                    continue;
                const long k = y - picture.row_line[static_cast<size_t>(j)];
                if (k < 0 || k > 1)
                    continue;  // beyond a line pitch: no beam reaches so far
                uint64_t& light = picture.row_light[(static_cast<size_t>(j) * 2 + static_cast<size_t>(k)) * CrtColours +
                                                    static_cast<size_t>(c)];
                for (int ch = 0; ch < CrtChannels; ++ch)
                    light |= Quantised(share * intensity[c][ch]) << (LaneBits * ch);
            }
        }
    }

    picture.columns.resize(static_cast<size_t>(width));
    for (long i = 0; i < w; ++i) {
        const long x0 = FloorDivide((2 * i + 1) * PageWidth - w, 2 * w);
        // The spot of x0 covers its pixel with soft edges (smoothstep); what it leaves is x0 + 1's.
        const double dx = static_cast<double>((2 * i + 1) * PageWidth - (2 * x0 + 1) * w) / static_cast<double>(2 * w);
        const double z = std::clamp((0.5 + SpotEdge - dx) / (2 * SpotEdge), 0.0, 1.0);
        const auto share = static_cast<uint8_t>(static_cast<long>(z * z * (3 - 2 * z) * ShareUnit + 0.5));
        picture.columns[static_cast<size_t>(i)] = {static_cast<int16_t>(x0), share, static_cast<uint8_t>(i % 3)};
        picture.whole_shares = picture.whole_shares && (share == 0 || share == ShareUnit);
    }

    // The most light a page column gives a row, so that the tone tables cover it.
    uint32_t most = 0;
    for (size_t j = 0; j < static_cast<size_t>(height); ++j) {
        for (size_t ch = 0; ch < CrtChannels; ++ch) {
            uint32_t sum = 0;
            for (size_t k = 0; k < 2; ++k) {
                uint32_t brightest = 0;
                for (size_t c = 0; c < CrtColours; ++c)
                    brightest = std::max<uint32_t>(
                        brightest, static_cast<uint32_t>(picture.row_light[(j * 2 + k) * CrtColours + c] >> (LaneBits * ch) & Lane));
                sum += brightest;
            }
            most = std::max(most, sum);
        }
    }
    const auto tone = [most](std::vector<uint8_t>& table, double gain) {
        table.resize(most + 1);
        int value = 0;
        for (size_t n = 0; n <= most; ++n) {
            const double shown = ToneMapped(static_cast<double>(n) / LightUnit * gain);
            while (value < 255 && OutputLight(value + 0.5) <= shown)
                ++value;
            table[n] = static_cast<uint8_t>(value);
        }
    };
    tone(picture.tone_own, GrilleOn);
    tone(picture.tone_other, GrilleOff);
    picture.tones.resize(most + 1);
    for (size_t n = 0; n <= most; ++n)
        picture.tones[n] = static_cast<uint16_t>(picture.tone_own[n] | picture.tone_other[n] << 8);

    // Where each page pixel's light reaches: the colours that light each row from each of its
    // two lines, and the columns where a page column has a share.
    picture.row_colours.assign(static_cast<size_t>(height) * 2, 0);
    picture.first_row.assign(PageHeight, height);
    picture.last_row.assign(PageHeight, -1);
    for (int j = 0; j < height; ++j) {
        for (int k = 0; k < 2; ++k) {
            uint16_t& colours = picture.row_colours[static_cast<size_t>(j) * 2 + static_cast<size_t>(k)];
            const uint64_t* light = picture.row_light.data() + (static_cast<size_t>(j) * 2 + static_cast<size_t>(k)) * CrtColours;
            for (int c = 0; c < CrtColours; ++c)
                if (light[c] != 0)
                    colours = static_cast<uint16_t>(colours | 1u << c);
            const int y = picture.row_line[static_cast<size_t>(j)] + k;
            if (colours != 0 && y >= 0 && y < PageHeight) {
                picture.first_row[static_cast<size_t>(y)] = std::min(picture.first_row[static_cast<size_t>(y)], j);
                picture.last_row[static_cast<size_t>(y)] = std::max(picture.last_row[static_cast<size_t>(y)], j);
            }
        }
    }
    picture.first_column.assign(PageWidth, width);
    picture.last_column.assign(PageWidth, -1);
    for (int i = 0; i < width; ++i) {
        for (int t = 0; t < 2; ++t) {
            const CrtColumn column = picture.columns[static_cast<size_t>(i)];
            const int x = column.pixel + t, share = t == 0 ? column.share : ShareUnit - column.share;
            if (share != 0 && x >= 0 && x < PageWidth) {
                picture.first_column[static_cast<size_t>(x)] = std::min(picture.first_column[static_cast<size_t>(x)], i);
                picture.last_column[static_cast<size_t>(x)] = std::max(picture.last_column[static_cast<size_t>(x)], i);
            }
        }
    }
    return picture;
}

void PaintCrtPixel(const CrtPicture& picture, const uint8_t* page, int x, int y, uint32_t* output, int pitch)
{
    for (int j = picture.first_row[static_cast<size_t>(y)]; j <= picture.last_row[static_cast<size_t>(y)]; ++j) {
        uint32_t* line = output + static_cast<long>(picture.top + j) * pitch + picture.left;
        CrtRowPainter(picture, page, j, line)
            .Paint(picture.first_column[static_cast<size_t>(x)], picture.last_column[static_cast<size_t>(x)]);
    }
}

void PaintCrtPicture(const CrtPicture& picture, const uint8_t* page, uint32_t* output, int pitch)
{
    for (int j = 0; j < picture.height; ++j) {
        uint32_t* line = output + static_cast<long>(picture.top + j) * pitch + picture.left;
        CrtRowPainter(picture, page, j, line).Paint(0, picture.width - 1);
    }
}

void PaintCrtChanges(const CrtPicture& picture, const uint8_t* page, const uint8_t* before, uint32_t* output,
                     int pitch)
{
    // Each line's changes as runs of the output columns their light reaches, a run's columns
    // meeting or overlapping, with a bit for each colour its pixels had or have.
    struct Run {
        int16_t first, last;
        uint32_t colours;
    };
    thread_local std::vector<Run> runs;  // kept from frame to frame: a frame's points, drawn and cleared
    runs.clear();
    int line_start[PageHeight + 1];
    uint32_t line_colours[PageHeight + 2] = {};  // of all a line's runs, by line + 1: none above and below
    const int *first_column = picture.first_column.data(), *last_column = picture.last_column.data();
    for (int y = 0; y < PageHeight; ++y) {
        line_start[y] = static_cast<int>(runs.size());
        const uint8_t *now = page + y * PageWidth, *was = before + y * PageWidth;
        if (std::memcmp(now, was, PageWidth) == 0)
            continue;  // a point cloud leaves most lines as they were
        Run run{0, -2, 0};  // the line's run being gathered; none yet
        uint32_t colours_of_line = 0;
        ForEachChangedPixel(now, was, PageWidth, [&](int k) {
            const auto first = static_cast<int16_t>(first_column[k]), last = static_cast<int16_t>(last_column[k]);
            const uint32_t colours = 1u << (now[k] & 15) | 1u << (was[k] & 15);
            colours_of_line |= colours;
            if (first <= run.last + 1) {
                run.last = std::max(run.last, last);
                run.colours |= colours;
            } else {
                if (run.colours != 0)
                    runs.push_back(run);
                run = {first, last, colours};
            }
        });
        if (run.colours != 0)
            runs.push_back(run);
        line_colours[y + 1] = colours_of_line;
    }
    line_start[PageHeight] = static_cast<int>(runs.size());
    const auto runs_of = [&](int y, const Run*& first, const Run*& last) {
        first = last = runs.data();
        if (y >= 0 && y < PageHeight) {
            first = runs.data() + line_start[y];
            last = runs.data() + line_start[y + 1];
        }
    };
    // Each row shows two lines: the runs of each whose colours reach the row, joined where they
    // meet. A pixel near changes on both lines is painted twice, the same both times (joining
    // the two lines' runs into one list cost more than it saved).
    for (int j = 0; j < picture.height; ++j) {
        const int y0 = picture.row_line[static_cast<size_t>(j)];
        const Run *a = nullptr, *a_end = nullptr, *b = nullptr, *b_end = nullptr;
        runs_of(y0, a, a_end);
        runs_of(y0 + 1, b, b_end);
        const unsigned reach_a = picture.row_colours[static_cast<size_t>(j) * 2] & line_colours[y0 + 1];
        const unsigned reach_b = picture.row_colours[static_cast<size_t>(j) * 2 + 1] & line_colours[y0 + 2];
        if ((reach_a | reach_b) == 0)
            continue;  // no change of either line lights the row
        const CrtRowPainter row(picture, page, j, output + static_cast<long>(picture.top + j) * pitch + picture.left);
        const auto paint = [&row](const Run* run, const Run* end, unsigned reach) {
            int span_from = 0, span_to = -1;  // what is to be painted
            for (; run != end; ++run) {
                if ((run->colours & reach) == 0)
                    continue;
                if (run->first > span_to + 1) {
                    if (span_to >= span_from)
                        row.Paint(span_from, span_to);
                    span_from = run->first;
                }
                span_to = std::max(span_to, static_cast<int>(run->last));
            }
            if (span_to >= span_from)
                row.Paint(span_from, span_to);
        };
        if (reach_a != 0)
            paint(a, a_end, reach_a);
        if (reach_b != 0)
            paint(b, b_end, reach_b);
    }
}
