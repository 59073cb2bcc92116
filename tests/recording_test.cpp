// The recording formats' arithmetic and conversions, in process: the APNG delay, the GIF's
// real pace, the sample aspect, the colours in Y'CbCr, and what the APNG writer refuses.
#include "platform/page.h"
#include "platform/recording/apng_writer.h"
#include "platform/recording/real_pace.h"
#include "platform/recording/recording.h"
#include "platform/recording/y4m_writer.h"
#include "platform/recording/yuv_picture.h"
#include "platform/refresh_rate.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
