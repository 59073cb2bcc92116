// The recording formats' arithmetic and conversions, in process: the APNG delay, the GIF's
// real pace, the sample aspect, the colours in Y'CbCr, what the APNG writer refuses, and the
// animated formats' pictures of page sequences the demo never draws, read back by ffmpeg.
#include "platform/services/page.h"
#include "platform/services/palette.h"
#include "platform/recording/apng_writer.h"
#include "platform/recording/mp4_writer.h"
#include "platform/recording/real_pace.h"
#include "platform/recording/recording.h"
#include "platform/recording/y4m_writer.h"
#include "platform/recording/yuv_picture.h"
#include "platform/services/refresh_rate.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// |p/q - n/d| as an exact fraction's numerator over q*d, for comparing two fractions' errors.
bool Closer(int64_t p1, int64_t q1, int64_t p2, int64_t q2, int64_t n, int64_t d)
{
    const int64_t error1 = std::abs(p1 * d - q1 * n), error2 = std::abs(p2 * d - q2 * n);
    return error1 * q2 < error2 * q1;
}

TEST(Recording, TheApngDelayIsTheClosestSixteenBitFractionToOneRefresh)
{
    const SixteenBitFraction delay = ApngFrameDelay();
    EXPECT_EQ(delay.numerator, 533);
    EXPECT_EQ(delay.denominator, 37356);
    // No fraction with terms up to 65535 comes closer: for each denominator, the numerators on
    // either side of the refresh.
    for (int64_t q = 1; q <= 65535; ++q) {
        const int64_t below = q * VgaRefreshDenominator / VgaRefreshNumerator;
        for (int64_t p : {below, below + 1}) {
            if (p >= 1 && p <= 65535) {
                ASSERT_FALSE(
                    Closer(p, q, delay.numerator, delay.denominator, VgaRefreshDenominator, VgaRefreshNumerator))
                    << p << "/" << q;
            }
        }
    }
    EXPECT_LT(std::fabs(533.0 / 37356 - VgaRefreshSeconds), 1e-9);  // 0.2 ns a frame
}

struct FractionCase {
    int64_t numerator, denominator;
    uint16_t p, q;
};

TEST(Recording, ClosestSixteenBitFractions)
{
    const FractionCase cases[] = {
        {1, 50, 1, 50},         // already small
        {2, 4, 1, 2},           // in lowest terms
        {200000, 3, 65535, 1},  // too large: the largest there is
        {1, 200000, 1, 65535},  // too small: the smallest there is
        {314159265, 100000000, 65298, 20785},
    };
    for (const FractionCase& c : cases) {
        const SixteenBitFraction f = ClosestSixteenBitFraction(c.numerator, c.denominator);
        EXPECT_EQ(f.numerator, c.p) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(f.denominator, c.q) << c.numerator << "/" << c.denominator;
    }
}

TEST(Recording, TheGifAtRealPaceShowsThePictureDueAtEachTick)
{
    // 7 refreshes last 99.88 ms, five ticks 100 ms: 5 of every 7 pictures, and a 4 now and
    // then so that the GIF never falls behind.
    EXPECT_EQ(PictureDueAtGifTick(0), 0);
    EXPECT_EQ(PictureDueAtGifTick(1), 1);
    EXPECT_EQ(PictureDueAtGifTick(2), 2);
    EXPECT_EQ(PictureDueAtGifTick(3), 4);
    EXPECT_EQ(PictureDueAtGifTick(5), 7);
    int64_t fives = 0, fours = 0;
    for (int64_t tick = 0; PictureDueAtGifTick(tick) < 7000; ++tick) {
        const double time = tick * 0.02;
        const int64_t due = PictureDueAtGifTick(tick);
        ASSERT_LE(due * VgaRefreshSeconds, time + 1e-12) << tick;
        ASSERT_GT((due + 1) * VgaRefreshSeconds, time - 1e-12) << tick;
        const int64_t step = PictureDueAtGifTick(tick + 1) - due;
        ASSERT_TRUE(step == 1 || step == 2) << tick;
    }
    for (int64_t group = 0; group < 1000; ++group) {
        int kept = 0;
        for (int64_t tick = 0; PictureDueAtGifTick(tick) < 7 * (group + 1); ++tick)
            kept += PictureDueAtGifTick(tick) >= 7 * group;
        fives += kept == 5;
        fours += kept == 4;
    }
    // 7000 refreshes last 99.878 s: 4994 ticks begin in them, so 6 groups keep only 4.
    EXPECT_EQ(fives + fours, 1000);
    EXPECT_EQ(fours, 6);
}

TEST(Recording, ThePictureShowsAsFourToThree)
{
    const struct {
        PictureSize size;
        SampleAspect aspect;
    } cases[] = {{{640, 480}, {1, 1}}, {{640, 350}, {35, 48}}, {{1280, 700}, {35, 48}}, {{1920, 1440}, {1, 1}}};
    for (const auto& c : cases) {
        const SampleAspect aspect = FourThreeSampleAspect(c.size);
        EXPECT_EQ(aspect.width, c.aspect.width) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(aspect.height, c.aspect.height) << c.size.width << "x" << c.size.height;
    }
}

TEST(Recording, ThePaletteInFullRangeYCbCr)
{
    const struct {
        int colour;
        YuvColour yuv;
    } cases[] = {
        {0, {0, 128, 128}}, {8, {85, 128, 128}}, {7, {170, 128, 128}}, {15, {255, 128, 128}},
        {4, {51, 99, 213}}, {1, {19, 213, 114}}, {14, {236, 43, 142}}, {2, {100, 72, 57}},
    };
    for (const auto& c : cases) {
        const YuvColour yuv = PaletteYuv(c.colour);
        EXPECT_EQ(yuv.y, c.yuv.y) << c.colour;
        EXPECT_EQ(yuv.cb, c.yuv.cb) << c.colour;
        EXPECT_EQ(yuv.cr, c.yuv.cr) << c.colour;
    }
}

struct ChromaCase {
    AspectMode aspect;
    int red_in_first_sample;  // of the four luma samples the first chroma sample covers
    long other_samples;       // those the blue pixel reaches
};

TEST(Recording, ColouredPixelsGiveTheMeanOfTheirChroma)
{
    std::vector<uint8_t> page(PageSize, 0);
    page[0] = 4;                  // red at the top left
    page[2 * PageWidth + 5] = 1;  // blue, further down
    // On the 4:3 picture page row 0 shows on picture rows 0 and 1, page row 2 on rows 3 and 4.
    const ChromaCase cases[] = {{AspectMode::Crt, 2, 2}, {AspectMode::Square, 1, 1}};
    for (const ChromaCase& c : cases) {
        RecordingSettings settings;
        settings.aspect = c.aspect;
        const PictureSize size = ScaledSize(1, c.aspect);
        std::vector<uint8_t> y(static_cast<size_t>(size.width) * size.height), cb(y.size() / 4), cr(y.size() / 4);
        PageToYuv(page.data(), settings,
                  {{y.data(), cb.data(), cr.data()}, {size.width, size.width / 2, size.width / 2}});
        const int red = c.red_in_first_sample;
        EXPECT_EQ(y[0], 51);
        EXPECT_EQ(cb[0], (red * 99 + (4 - red) * 128 + 2) / 4);
        EXPECT_EQ(cr[0], (red * 213 + (4 - red) * 128 + 2) / 4);
        long other = 0;
        for (size_t i = 1; i < cb.size(); ++i)
            other += cb[i] != 128 || cr[i] != 128;
        EXPECT_EQ(other, c.other_samples);
    }
}

TEST(Recording, TheApngRefusesAColourItsPaletteLacks)
{
    TemporaryDirectory directory;
    const std::string path = directory.Path() + "/coloured.apng";
    std::string error;
    auto writer = OpenRecording(*FindRecordingFormat(path), path, {}, error);
    ASSERT_NE(writer, nullptr) << error;
    std::vector<uint8_t> page(PageSize, 0);
    page[1000] = 15;
    EXPECT_TRUE(writer->Add(page.data(), error)) << error;
    page[2000] = 4;
    bool refused = !writer->Add(page.data(), error) || !writer->Finish(error);
    EXPECT_TRUE(refused);
    EXPECT_NE(error.find("colour other than black and the greys"), std::string::npos) << error;
    writer.reset();
    EXPECT_TRUE(directory.Files().empty());
}

using PageSequence = std::vector<std::vector<uint8_t>>;

// Pages that change as the demo's never do, each from the one before: nothing, one pixel, a run
// along the last column or the last row, the corners, the whole page, scattered runs. From a
// fixed generator, in black and the three greys (what every animated format holds).
PageSequence ChangingPages(uint32_t seed, int count)
{
    std::mt19937 random(seed);
    const uint8_t greys[] = {0, 7, 8, 15};
    const auto grey = [&] { return greys[random() % 4]; };
    PageSequence pages;
    std::vector<uint8_t> page(PageSize, 0);
    for (int k = 0; k < count; ++k) {
        switch (k % 7) {
        case 0:
            break;  // nothing changed
        case 1:
            page[random() % PageSize] ^= 7;  // one pixel, to another grey or black
            break;
        case 2:
            for (int y = static_cast<int>(random() % PageHeight); y < PageHeight; ++y)
                page[y * PageWidth + PageWidth - 1] = grey();
            break;
        case 3:
            for (int x = static_cast<int>(random() % PageWidth); x < PageWidth; ++x)
                page[(PageHeight - 1) * PageWidth + x] = grey();
            break;
        case 4:
            page[0] = grey(), page[PageWidth - 1] = grey(), page[PageSize - PageWidth] = grey(), page[PageSize - 1] = grey();
            break;
        case 5:
            for (uint8_t& pixel : page)
                pixel = random() % 5 == 0 ? grey() : 0;
            break;
        default:
            for (int run = 0; run < 20; ++run) {
                const int y = static_cast<int>(random() % PageHeight), x = static_cast<int>(random() % PageWidth);
                std::fill_n(&page[y * PageWidth + x], std::min<int>(PageWidth - x, 1 + random() % 64), grey());
            }
        }
        pages.push_back(page);
    }
    return pages;
}

// Every picture of a file as ffmpeg decodes it, one frame for each stored one.
std::string Decoded(const std::string& path, const char* pixel_format)
{
    ProcessRun run;
    run.args = {"ffmpeg", "-v", "error", "-i", path, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt",
                pixel_format, "-"};
    run.timeout_ms = 240000;
    const ProcessResult result = RunProcess(run);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out;
}

struct SequenceCase {
    const char* extension;
    int scale;
    AspectMode aspect;
};

TEST(Recording, PageSequencesDecodeToTheirPages)
{
    ProcessRun probe;
    probe.args = {"ffmpeg", "-version"};
    if (RunProcess(probe).exit_code != 0)
        GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps --test)";
    const SequenceCase cases[] = {{".apng", 1, AspectMode::Crt}, {".apng", 2, AspectMode::Square},
                                  {".gif", 1, AspectMode::Crt},  {".gif", 2, AspectMode::Square},
                                  {".mp4", 1, AspectMode::Crt},  {".mp4", 1, AspectMode::Square}};
    constexpr int Pages = 50;  // more than one of the MP4 writer's runs of pictures
    for (const SequenceCase& c : cases) {
        const RecordingFormat* format = FindRecordingFormat(std::string("x") + c.extension);
        ASSERT_NE(format, nullptr);
        if (!RecordingFormatProblem(*format).empty()) {
            std::printf("%s skipped: %s\n", c.extension, RecordingFormatProblem(*format).c_str());
            continue;
        }
        const bool lossy = std::string(c.extension) == ".mp4";
        const PageSequence pages = ChangingPages(c.scale * 100 + static_cast<int>(c.aspect), Pages);
        TemporaryDirectory directory;
        const std::string path = directory.Path() + "/run" + c.extension;
        RecordingSettings settings;
        settings.scale = c.scale;
        settings.aspect = c.aspect;
        std::string error;
        auto writer = OpenRecording(*format, path, settings, error);
        ASSERT_NE(writer, nullptr) << error;
        for (const auto& page : pages)
            ASSERT_TRUE(writer->Add(page.data(), error)) << error;
        ASSERT_TRUE(writer->Finish(error)) << error;

        const PictureSize size = ScaledSize(c.scale, c.aspect);
        const size_t pixels = static_cast<size_t>(size.width) * size.height, bytes = lossy ? 1 : 3;
        const std::string decoded = Decoded(path, lossy ? "gray" : "rgb24");
        ASSERT_EQ(decoded.size(), Pages * pixels * bytes) << c.extension << " scale " << c.scale;
        std::vector<uint8_t> picture;
        for (int k = 0; k < Pages; ++k) {
            ScalePage(pages[k].data(), c.scale, c.aspect, picture);
            long wrong = 0;
            for (size_t i = 0; i < pixels; ++i) {
                const uint32_t colour = StandardPalette[picture[i]];
                const auto* at = reinterpret_cast<const uint8_t*>(&decoded[(k * pixels + i) * bytes]);
                if (lossy)  // the grey's luma, within the writer's tolerance
                    wrong += std::abs(at[0] - static_cast<int>(colour & 0xFF)) > Mp4Tolerance;
                else
                    wrong += at[0] != (colour >> 16 & 0xFF) || at[1] != (colour >> 8 & 0xFF) || at[2] != (colour & 0xFF);
            }
            EXPECT_EQ(wrong, 0) << c.extension << " scale " << c.scale << " picture " << k;
        }
    }
}

}  // namespace
