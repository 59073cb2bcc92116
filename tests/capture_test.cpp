// The capture tool as a user runs it: whole runs, the files it writes read back, its errors.
#include "platform/services/palette.h"
#include "support/gif_file.h"
#include "support/png_file.h"
#include "support/process.h"
#include "support/recorded_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Runs the capture tool as a child process and judges it by its exit code, its two output streams
// and the files it leaves. Raw output, one colour number per page pixel, is checked against
// recorded hashes and then serves as the reference for PNG and GIF pictures of the same seed and
// frame count. PageAt predicts a pixel under nearest scaling and SharpAt under sharp scaling, both
// from those raw bytes. The remaining tests cover options, help and failed writes, where the exact
// error text matters.
constexpr size_t PageBytes = 640 * 350;

ProcessResult Capture(std::vector<std::string> args, long file_size_limit = -1)
{
    ProcessRun run;
    run.args = {SPINCLOUD_CAPTURE};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.file_size_limit = file_size_limit;
    run.timeout_ms = 240000;
    return RunProcess(run);
}

// The colour number a scaled picture shows at (x, y): nearest page pixel.
uint8_t PageAt(const std::string& raw, size_t picture, int x, int y, int scale, int height)
{
    // The row comes from the picture's height and the column from the scale, because crt pictures
    // stretch the 350 rows by more than the scale: 480 rows at scale 1.
    return static_cast<uint8_t>(raw[picture * PageBytes + static_cast<size_t>(y * 350 / height) * 640 + x / scale]);
}

TEST(Capture, ThreeFramesToStandardOutputTheSameEachTime)
{
    const ProcessResult first = Capture({"--seed", "0x1234", "--frames", "3", "--out", "-"});
    const ProcessResult second = Capture({"--seed", "0x1234", "--frames", "3", "--out", "-"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    // Three pages of 640 x 350 bytes with nothing before, between or after them.
    EXPECT_EQ(first.out.size(), 672000u);
    EXPECT_EQ(first.out, second.out);
    EXPECT_EQ(first.err, "");
}

TEST(Capture, WholeRunsMatchTheRecordedRuns)
{
    for (const RecordedRun& run : RecordedRuns) {
        const ProcessResult result = Capture({"--seed", run.seed, "--frames", run.frames, "--out", "-"});
        ASSERT_EQ(result.exit_code, 0) << result.err;
        // The size is checked beside the hash, so that a run with missing pictures can be told
        // from one with wrong pictures.
        EXPECT_EQ(result.out.size(), std::stoul(run.frames) * PageBytes);
        EXPECT_EQ(Fnv1a(result.out), run.hash) << "seed " << run.seed << std::hex << " hash 0x" << Fnv1a(result.out);
    }
}

// valgrind runs x87 arithmetic in double precision; the pictures must not depend on it.
TEST(Capture, AWholeRunUnderValgrindMatchesTheRecordedRun)
{
#ifdef SPINCLOUD_SANITIZE
    GTEST_SKIP() << "valgrind does not run sanitized programs";
#endif
    ProcessRun run;
    // Exit code 99 marks errors that valgrind itself finds, apart from the tool's own codes, and
    // -q keeps its banner out of the error output. Below, 127 is the usual code for a command that
    // was not found.
    run.args = {"valgrind", "-q", "--error-exitcode=99", SPINCLOUD_CAPTURE, "--seed", "0x1234", "--frames", "500",
                "--out", "-"};
    run.timeout_ms = 240000;
    const ProcessResult result = RunProcess(run);
    if (result.exit_code == 127)
        GTEST_SKIP() << "valgrind is not installed";
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // The seed and frame count are written out above but the hash comes from the first recorded
    // run, so that entry has to stay the run of seed 0x1234 with 500 frames.
    EXPECT_EQ(Fnv1a(result.out), RecordedRuns[0].hash);
}

TEST(Capture, RawFileHoldsTheSameBytesAsStandardOutput)
{
    TemporaryDirectory directory;
    const std::string path = directory.Path() + "/run.raw";
    const ProcessResult to_file = Capture({"--seed", "7", "--frames", "4", "--out", path});
    const ProcessResult to_stdout = Capture({"--seed", "7", "--frames", "4", "--out", "-"});
    ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
    EXPECT_EQ(ReadFile(path), to_stdout.out);
    // The full list is compared, so a temporary file left beside the result would fail too.
    EXPECT_EQ(directory.Files(), std::vector<std::string>{"run.raw"});
}

struct PngCase {
    const char* aspect;
    int scale, width, height;
};

TEST(Capture, PngShowsTheLastPictureScaledAndShaped)
{
    const ProcessResult raw = Capture({"--seed", "0x1234", "--frames", "9", "--out", "-"});
    ASSERT_EQ(raw.exit_code, 0);
    const PngCase cases[] = {{"crt", 1, 640, 480}, {"square", 1, 640, 350}, {"crt", 2, 1280, 960}, {"square", 3, 1920, 1050}};
    for (const PngCase& c : cases) {
        TemporaryDirectory directory;
        const std::string path = directory.Path() + "/last.png";
        const ProcessResult result = Capture({"--seed", "0x1234", "--frames", "9", "--out", path, "--aspect",
                                              c.aspect, "--scale", std::to_string(c.scale)});
        ASSERT_EQ(result.exit_code, 0) << result.err;

        int width = 0, height = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(ReadPngRgb(path, width, height, rgb)) << path;
        ASSERT_EQ(width, c.width);
        ASSERT_EQ(height, c.height);

        long mismatches = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Pictures count from 0, so 8 is the last of the 9 frames: a PNG holds one picture
                // and it must be the final one.
                const uint32_t colour = StandardPalette[PageAt(raw.out, 8, x, y, c.scale, c.height)];
                const uint8_t* pixel = &rgb[(static_cast<size_t>(y) * c.width + x) * 3];
                mismatches += pixel[0] != (colour >> 16 & 0xFF) || pixel[1] != (colour >> 8 & 0xFF) ||
                              pixel[2] != (colour & 0xFF);
            }
        }
        EXPECT_EQ(mismatches, 0) << c.aspect << " scale " << c.scale;
    }
}

TEST(Capture, GifPlaysEveryPictureInALoop)
{
    constexpr int Frames = 12;
    const ProcessResult raw = Capture({"--seed", "99", "--frames", std::to_string(Frames), "--out", "-"});
    ASSERT_EQ(raw.exit_code, 0);
    TemporaryDirectory directory;
    const std::string path = directory.Path() + "/run.gif";
    const ProcessResult result = Capture({"--seed", "99", "--frames", std::to_string(Frames), "--out", path});
    ASSERT_EQ(result.exit_code, 0) << result.err;

    GifPictures gif;
    std::string error;
    ASSERT_TRUE(ReadGif(path, gif, error)) << error;
    EXPECT_EQ(gif.width, 640);
    EXPECT_EQ(gif.height, 480);
    ASSERT_EQ(gif.screens.size(), static_cast<size_t>(Frames));
    ASSERT_GE(gif.palette.size(), 16u);
    // The first 16 entries must be the standard colours in their order. That makes an index in the
    // GIF equal to a colour number, which lets the loop below compare indices with raw bytes
    // directly.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(gif.palette[i], StandardPalette[i]);
    EXPECT_TRUE(gif.loops) << "the animation loops";

    for (int k = 0; k < Frames; ++k) {
        EXPECT_EQ(gif.delays[k], 2);
        long mismatches = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                mismatches += gif.screens[k][y * 640 + x] != PageAt(raw.out, k, x, y, 1, 480);
        EXPECT_EQ(mismatches, 0) << "picture " << k + 1;
    }
}

// What sharp scaling shows at (x, y) of a picture `height` rows high, scaled whole across: each
// page row covers height / 350 picture rows, a picture row the page rows under it by their share.
uint32_t SharpAt(const std::string& raw, size_t picture, int x, int y, int scale, int height)
{
    // Each page row adds its colour by the part of picture row y that it covers, and the parts sum
    // to 1. At 480 rows a page row is 1.371 high: for y = 1, row 0 covers 0.371 and row 1 the
    // other 0.629, so white above black gives 0.371 x 255, rounded to 95. The bound of 350 keeps
    // rounding at the bottom edge from reaching past the page.
    const double per_row = height / 350.0;
    double channels[3] = {0, 0, 0};
    for (int row = static_cast<int>(y / per_row); row < 350 && row * per_row < y + 1; ++row) {
        const double share = std::min(y + 1.0, (row + 1) * per_row) - std::max(static_cast<double>(y), row * per_row);
        const uint32_t colour =
            StandardPalette[static_cast<uint8_t>(raw[picture * PageBytes + row * 640 + x / scale]) & 15];
        for (int c = 0; c < 3; ++c)
            channels[c] += share * (colour >> (16 - 8 * c) & 0xFF);
    }
    return static_cast<uint32_t>(std::lround(channels[0])) << 16 |
           static_cast<uint32_t>(std::lround(channels[1])) << 8 | static_cast<uint32_t>(std::lround(channels[2]));
}

// The largest difference of one channel between two colours.
int ChannelDistance(uint32_t a, uint32_t b)
{
    // The largest channel difference and not the sum, so a limit applies to each channel by
    // itself: 0xAAAAAA and 0xA9AAAC are 2 apart.
    int most = 0;
    for (int shift : {16, 8, 0})
        most = std::max(most, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
    return most;
}

TEST(Capture, SharpScalingBlendsTheEdgeRowsOfAPng)
{
    const ProcessResult raw = Capture({"--seed", "0x1234", "--frames", "9", "--out", "-"});
    ASSERT_EQ(raw.exit_code, 0);
    const PngCase cases[] = {{"crt", 1, 640, 480}, {"crt", 2, 1280, 960}, {"square", 2, 1280, 700}};
    for (const PngCase& c : cases) {
        TemporaryDirectory directory;
        const std::string path = directory.Path() + "/last.png";
        const ProcessResult result = Capture({"--seed", "0x1234", "--frames", "9", "--out", path, "--aspect",
                                              c.aspect, "--scale", std::to_string(c.scale), "--scaling", "sharp"});
        ASSERT_EQ(result.exit_code, 0) << result.err;
        int width = 0, height = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(ReadPngRgb(path, width, height, rgb)) << path;
        ASSERT_EQ(width, c.width);
        ASSERT_EQ(height, c.height);
        long mismatches = 0, blends = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* pixel = &rgb[(static_cast<size_t>(y) * c.width + x) * 3];
                const uint32_t shown = static_cast<uint32_t>(pixel[0] << 16 | pixel[1] << 8 | pixel[2]);
                // A difference of 1 is allowed, because the tool and SharpAt may round a blend
                // differently.
                mismatches += ChannelDistance(shown, SharpAt(raw.out, 8, x, y, c.scale, c.height)) > 1;
                blends += std::find(std::begin(StandardPalette), std::end(StandardPalette), shown) ==
                          std::end(StandardPalette);
            }
        EXPECT_EQ(mismatches, 0) << c.aspect << " scale " << c.scale;
        // At 700 rows each page row covers exactly two picture rows, so no row is shared and each
        // pixel keeps a palette colour. At 480 and 960 rows the edges fall inside picture rows and
        // blends must occur.
        if (c.height % 350 == 0)
            EXPECT_EQ(blends, 0) << "a whole factor blends nothing";
        else
            EXPECT_GT(blends, 0);
    }
}

TEST(Capture, SharpScalingGivesAGifATableOfBlends)
{
    constexpr int Frames = 6;
    const ProcessResult raw = Capture({"--seed", "99", "--frames", std::to_string(Frames), "--out", "-"});
    ASSERT_EQ(raw.exit_code, 0);
    TemporaryDirectory directory;
    const std::string path = directory.Path() + "/run.gif";
    const ProcessResult result =
        Capture({"--seed", "99", "--frames", std::to_string(Frames), "--out", path, "--scaling", "sharp"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    GifPictures gif;
    std::string error;
    ASSERT_TRUE(ReadGif(path, gif, error)) << error;
    ASSERT_EQ(gif.screens.size(), static_cast<size_t>(Frames));
    ASSERT_EQ(gif.palette.size(), 256u);
    for (int k = 0; k < Frames; ++k) {
        // A blend is kept to the nearest eighth: within 1/16 of white in any channel.
        int worst = 0;
        long blends = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const uint8_t index = gif.screens[k][y * 640 + x];
                worst = std::max(worst, ChannelDistance(gif.palette[index], SharpAt(raw.out, k, x, y, 1, 480)));
                // Indices below 16 are taken as the plain colours, so a higher one marks a blend.
                // The table size of 256 asserted above keeps any 8-bit index inside the palette.
                blends += index >= 16;
            }
        // One sixteenth of 255 is 15.9, hence the limit of 16.
        EXPECT_LE(worst, 16) << "picture " << k + 1;
        EXPECT_GT(blends, 0) << "picture " << k + 1;
    }
}

struct BadOptions {
    std::vector<std::string> args;
    const char* says;
};

// Several rows sit just outside a limit: 0 and 1000001 frames, scales 0 and 9, and 0x100000000,
// one more than 32 bits hold. Others name a default or a matching value, as --pace every for raw
// output, and are still refused, since giving the option at all is the error.
TEST(Capture, BadOptionsGiveALineAHintAndExitCode2)
{
    const BadOptions cases[] = {
        {{}, "--out PATH is required"},
        {{"--out"}, "--out needs a value"},
        {{"--out", "x.bmp"}, "cannot tell the format"},
        {{"--out", "-", "--frames", "0"}, "--frames takes a whole number from 1 to 1000000"},
        {{"--out", "-", "--frames", "1000001"}, "--frames takes"},
        {{"--out", "-", "--frames", "-3"}, "--frames takes"},
        {{"--out", "-", "--frames", "12abc"}, "--frames takes"},
        {{"--out", "-", "--seed", "0x100000000"}, "--seed takes a 32-bit whole number"},
        {{"--out", "-", "--seed", "0x"}, "--seed takes"},
        {{"--out", "x.gif", "--scale", "9"}, "--scale takes a whole number from 1 to 8"},
        {{"--out", "x.gif", "--aspect", "wide"}, "--aspect takes crt or square"},
        {{"--out", "-", "--scale", "2"}, "--scale, --aspect and --scaling apply to"},
        {{"--out", "-", "--scaling", "sharp"}, "--scale, --aspect and --scaling apply to"},
        {{"--out", "x.png", "--scaling", "integer"}, "--scaling takes nearest or sharp, not 'integer'"},
        {{"--out", "-", "--colour"}, "unknown option '--colour'"},
        {{"--out", "-", "frames"}, "unknown option 'frames'"},
        {{"--out", "x.gif", "--pace", "fast"}, "--pace takes every or real"},
        {{"--out", "x.apng", "--pace", "real"}, "--pace applies to .gif only"},
        {{"--out", "-", "--pace", "every"}, "--pace applies to .gif only"},
        {{"--out", "-", "--format", "mp4"}, "--format takes raw or y4m"},
        {{"--out", "x.y4m", "--format", "y4m"}, "--format is for --out - only"},
        {{"--out", "x.apngx"}, "cannot tell the format"},
        {{"--out", "x.apng", "--scale", "0"}, "--scale takes a whole number from 1 to 8"},
        {{"--out", "x.mp4", "--scaling", "sharp"}, "--scaling sharp applies to .gif and .png only"},
        {{"--out", "x.gif", "--pace", "real", "--pace", "real"}, "--pace is given twice"},
    };
    for (const BadOptions& c : cases) {
        const ProcessResult result = Capture(c.args);
        EXPECT_EQ(result.exit_code, 2) << c.says;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("usage: spincloud-capture"), std::string::npos) << "not the whole usage";
        // From the first line break on, the text must be the hint and nothing else, which holds
        // the message itself to one line.
        EXPECT_EQ(result.err.substr(result.err.find('\n')), "\ntry 'spincloud-capture --help'\n") << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(Capture, OptionsTakeEqualsSignsAndHex)
{
    // 0x1F is 31, so both runs have the same seed and must give the same bytes; that covers hex
    // numbers and the joined form together.
    const ProcessResult spaced = Capture({"--seed", "0x1F", "--frames", "2", "--out", "-"});
    const ProcessResult joined = Capture({"--seed=31", "--frames=2", "--out=-"});
    ASSERT_EQ(spaced.exit_code, 0);
    EXPECT_EQ(spaced.out, joined.out);
}

TEST(Capture, HelpSaysHowTheGifPlays)
{
    const ProcessResult result = Capture({"--help"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.out.find("usage: spincloud-capture"), std::string::npos);
    // The same pace as the delay of 2 hundredths of a second that the GIF test checks.
    EXPECT_NE(result.out.find("50 frames a second"), std::string::npos);
}

TEST(Capture, UnwritablePlaceFailsWithoutLeavingAFile)
{
    TemporaryDirectory directory;
    // A path below a plain file cannot be opened, as its parent is not a directory. This failure
    // differs from the missing directory beside it, and the plain file must still be there
    // afterwards.
    const std::string inside_a_file = directory.Write("plain", "x") + "/out.png";
    for (const std::string& path : {std::string("/nonexistent-spincloud/out.png"), inside_a_file}) {
        const ProcessResult result = Capture({"--frames", "2", "--out", path});
        EXPECT_EQ(result.exit_code, 1) << path;
        EXPECT_NE(result.err.find("spincloud-capture: cannot write " + path), std::string::npos) << result.err;
    }
    EXPECT_EQ(directory.Files(), std::vector<std::string>{"plain"});
}

TEST(Capture, FullDiskFailsAndRemovesTheUnfinishedFile)
{
    for (const char* name : {"run.raw", "run.gif", "run.png"}) {
        TemporaryDirectory directory;
        const std::string path = directory.Path() + "/" + name;
        // The file size limit of 3000 bytes plays the full disk. One raw page is 224000 bytes, so
        // the raw run cannot even finish its first picture.
        const ProcessResult result = Capture({"--seed", "5", "--frames", "60", "--out", path}, 3000);
        EXPECT_EQ(result.exit_code, 1) << name;
        EXPECT_NE(result.err.find("cannot write " + path), std::string::npos) << result.err;
        EXPECT_TRUE(directory.Files().empty()) << name;
    }
}

}  // namespace
