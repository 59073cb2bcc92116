// The capture tool's animations at the demo's pace (APNG, MP4, YUV4MPEG2) and the GIF at its
// real pace, as users meet them: written by the tool, read back by ffmpeg and ffprobe, and
// compared picture for picture with the raw pages of the same run.
#include "platform/services/palette.h"
#include "platform/recording/mp4_writer.h"  // Mp4Tolerance
#include "support/gif_file.h"
#include "support/process.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#ifdef SPINCLOUD_VIDEO
#include <libavcodec/version.h>  // the sonames the programs load
#include <libavformat/version.h>
#endif

namespace {

// Runs the capture tool as a child process, reads its output back and checks it against a second,
// raw run with the same seed and frame count, which serves as the reference. Raw output is one
// byte per page pixel, a colour number, and PageAt maps a point of the shaped picture to its byte
// there. APNG and MP4 pictures are decoded by ffmpeg; APNG chunks, Y4M bytes and GIF screens are
// read without it. Exit codes and sizes are asserted before pictures are compared, since the byte
// offsets assume a complete run.
constexpr size_t PageBytes = 640 * 350;
// The greys' luma in full range, by colour number; other colours do not occur.
constexpr int GreyLevel[16] = {0, -1, -1, -1, -1, -1, -1, 170, 85, -1, -1, -1, -1, -1, -1, 255};

// The program's path goes in first, so callers pass the options alone. Most tests leave the size
// limit at its default of -1; the full-disk test passes 3000 bytes to make writing fail part way.
ProcessResult Capture(std::vector<std::string> args, long file_size_limit = -1)
{
    ProcessRun run;
    run.args = {SPINCLOUD_CAPTURE};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.file_size_limit = file_size_limit;
    run.timeout_ms = 240000;
    return RunProcess(run);
}

ProcessResult Tool(std::vector<std::string> args)
{
    ProcessRun run;
    run.args = std::move(args);
    run.timeout_ms = 240000;
    return RunProcess(run);
}

bool HaveFfmpeg()
{
    return Tool({"ffmpeg", "-version"}).exit_code == 0 && Tool({"ffprobe", "-version"}).exit_code == 0;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would end the helper and the test would run on. Use it first in a test body, before
// any capture is made.
#define REQUIRE_FFMPEG()                                                                                               \
    if (!HaveFfmpeg())                                                                                                 \
    GTEST_SKIP() << "ffmpeg and ffprobe are not installed (scripts/install-deps --test)"

// Every picture of a file as ffmpeg decodes it, in the pixel format given.
std::string Decoded(const std::string& path, const char* pixel_format)
{
    // Rawvideo output is the pictures end to end without headers, so picture k starts at k times
    // the size of one: 921600 bytes for 640 x 480 in rgb24. Failure is an EXPECT because ASSERT
    // cannot stand in a function that returns a value.
    const ProcessResult result =
        Tool({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", pixel_format, "-"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out;
}

// The first video stream's properties as ffprobe reports them.
std::map<std::string, std::string> Probed(const std::string& path)
{
    // -count_frames makes ffprobe read the stream through, so nb_read_frames is a count of frames
    // found and not a number from the header. Tests read the map with at(), so a property that
    // ffprobe leaves out throws and fails the test.
    const ProcessResult result =
        Tool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
              "stream=codec_name,profile,width,height,pix_fmt,color_range,sample_aspect_ratio,r_frame_rate,"
              "avg_frame_rate,time_base,duration_ts,nb_frames,nb_read_frames",
              "-of", "default=noprint_wrappers=1", path});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::map<std::string, std::string> properties;
    size_t start = 0;
    for (size_t end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = result.out.substr(start, end - start);
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            properties[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return properties;
}

struct Shape {
    const char* aspect;
    int scale, width, height;
};

// The colour number a shaped picture shows at (x, y): the nearest page pixel.
uint8_t PageAt(const std::string& raw, size_t picture, int x, int y, const Shape& shape)
{
    // Integer division picks the row: at 480 rows, y = 1 gives 350 / 480 = 0 and y = 2 gives 700 /
    // 480 = 1, while y = 479 gives 349, the last page row. The division must come before the
    // factor 640, as the offset has to be a whole number of rows.
    return static_cast<uint8_t>(
        raw[picture * PageBytes + static_cast<size_t>(y * 350 / shape.height) * 640 + x / shape.scale]);
}

uint32_t BigEndian(const std::string& bytes, size_t at)
{
    // Each char goes through uint8_t first, or a byte from 0x80 up could be sign-extended and set
    // the bits above it. Bytes 00 00 02 80 give 640. Bounds are not checked, so the caller must
    // know that four bytes are there.
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) << 24 | static_cast<uint8_t>(bytes[at + 1]) << 16 |
                                 static_cast<uint8_t>(bytes[at + 2]) << 8 | static_cast<uint8_t>(bytes[at + 3]));
}

// The fields stand in the order of the fcTL chunk and ReadApngChunks fills them by position, so
// the two must change together. The delay is a fraction of a second.
struct FrameControl {
    uint32_t sequence, width, height, left, top;
    uint16_t delay_numerator, delay_denominator;
    uint8_t dispose, blend;
};

// The animation chunks of an APNG, each chunk's CRC checked on the way.
struct ApngChunks {
    // Cleared by a wrong signature, a chunk that runs past the end of the file or a CRC that does
    // not match. Check it before the other fields, which may then be incomplete.
    bool well_formed = true;
    std::vector<std::string> types;
    uint32_t frames = 0, plays = 0;
    std::vector<FrameControl> controls;
    std::vector<uint32_t> data_sequence;  // fdAT sequence numbers
};

// Walks from chunk to chunk behind the 8-byte signature. A chunk cut short ends the walk; a wrong
// CRC is noted and the walk goes on, as the length still leads to the next chunk.
ApngChunks ReadApngChunks(const std::string& file)
{
    ApngChunks chunks;
    if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        chunks.well_formed = false;
        return chunks;
    }
    for (size_t at = 8; at < file.size();) {
        if (at + 12 > file.size()) {
            chunks.well_formed = false;
            break;
        }
        const uint32_t length = BigEndian(file, at);
        const std::string type = file.substr(at + 4, 4);
        if (at + 12 + length > file.size()) {
            chunks.well_formed = false;
            break;
        }
        const auto* bytes = reinterpret_cast<const Bytef*>(file.data() + at + 4);
        // The CRC covers the type and the data but not the length, hence length + 4 bytes from at
        // + 4. For a 13-byte IHDR at 8 the stored CRC is at 29 and the next chunk starts at 33.
        if (crc32(0, bytes, length + 4) != BigEndian(file, at + 8 + length))
            chunks.well_formed = false;
        const size_t data = at + 8;
        chunks.types.push_back(type);
        if (type == "acTL") {
            chunks.frames = BigEndian(file, data);
            chunks.plays = BigEndian(file, data + 4);
        } else if (type == "fcTL") {
            chunks.controls.push_back({BigEndian(file, data), BigEndian(file, data + 4), BigEndian(file, data + 8),
                                       BigEndian(file, data + 12), BigEndian(file, data + 16),
                                       static_cast<uint16_t>(BigEndian(file, data + 20) >> 16),
                                       static_cast<uint16_t>(BigEndian(file, data + 20)),
                                       static_cast<uint8_t>(file[data + 24]), static_cast<uint8_t>(file[data + 25])});
        } else if (type == "fdAT") {
            chunks.data_sequence.push_back(BigEndian(file, data));
        }
        at += 12 + length;
    }
    return chunks;
}

// One raw run serves the three shapes, because PageAt does the shaping on the test's side. APNG is
// lossless, so no tolerance is allowed.
TEST(CaptureFormats, ApngDecodesToTheRawPicturesExactly)
{
    REQUIRE_FFMPEG();
    constexpr int Frames = 30;
    const ProcessResult raw = Capture({"--seed", "0x1234", "--frames", std::to_string(Frames), "--out", "-"});
    ASSERT_EQ(raw.exit_code, 0) << raw.err;
    const Shape shapes[] = {{"crt", 1, 640, 480}, {"square", 1, 640, 350}, {"crt", 2, 1280, 960}};
    for (const Shape& shape : shapes) {
        TemporaryDirectory directory;
        const std::string path = directory.Path() + "/run.apng";
        const ProcessResult result = Capture({"--seed", "0x1234", "--frames", std::to_string(Frames), "--out", path,
                                              "--aspect", shape.aspect, "--scale", std::to_string(shape.scale)});
        ASSERT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.err, "");

        const std::string rgb = Decoded(path, "rgb24");
        const size_t picture_bytes = static_cast<size_t>(shape.width) * shape.height * 3;
        ASSERT_EQ(rgb.size(), Frames * picture_bytes) << shape.aspect << " scale " << shape.scale;
        for (int k = 0; k < Frames; ++k) {
            long mismatches = 0;
            for (int y = 0; y < shape.height; ++y)
                for (int x = 0; x < shape.width; ++x) {
                    const uint32_t colour = StandardPalette[PageAt(raw.out, k, x, y, shape)];
                    const char* pixel = &rgb[k * picture_bytes + (static_cast<size_t>(y) * shape.width + x) * 3];
                    // Mismatches are summed and checked once per picture; an EXPECT per pixel
                    // could print 307200 failures for one bad 640 x 480 picture. The palette entry
                    // is 0xRRGGBB, while rgb24 stores red first.
                    mismatches += static_cast<uint8_t>(pixel[0]) != (colour >> 16 & 0xFF) ||
                                  static_cast<uint8_t>(pixel[1]) != (colour >> 8 & 0xFF) ||
                                  static_cast<uint8_t>(pixel[2]) != (colour & 0xFF);
                }
            EXPECT_EQ(mismatches, 0) << shape.aspect << " scale " << shape.scale << " picture " << k + 1;
        }
    }
}

// Looks at the chunks themselves, so it is useful without ffmpeg too. The acTL has to come before
// the picture data, and an fcTL ahead of the IDAT makes that picture the first frame of the
// animation.
TEST(CaptureFormats, ApngHoldsEveryPictureForOneRefreshInALoop)
{
    constexpr uint32_t Frames = 40;
    TemporaryDirectory directory;
    const std::string path = directory.Path() + "/run.apng";
    const ProcessResult result = Capture({"--seed", "7", "--frames", std::to_string(Frames), "--out", path});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const ApngChunks chunks = ReadApngChunks(ReadFile(path));
    ASSERT_TRUE(chunks.well_formed) << "signature, lengths and CRCs";
    ASSERT_GE(chunks.types.size(), 4u);
    EXPECT_EQ(chunks.types[0], "IHDR");
    EXPECT_EQ(chunks.types[1], "PLTE");
    EXPECT_EQ(chunks.types[2], "acTL");
    EXPECT_EQ(chunks.types[3], "fcTL");
    EXPECT_EQ(chunks.types.back(), "IEND");
    EXPECT_EQ(chunks.frames, Frames);
    EXPECT_EQ(chunks.plays, 0u) << "loops forever";
    ASSERT_EQ(chunks.controls.size(), Frames);
    EXPECT_EQ(chunks.data_sequence.size(), Frames - 1) << "the first picture is the IDAT";

    // One sequence for frame controls and frame data alike, from 0 without a gap.
    std::vector<uint32_t> sequence;
    for (const FrameControl& control : chunks.controls)
        sequence.push_back(control.sequence);
    // For 40 pictures there are 40 controls and 39 fdAT chunks, so the sorted numbers must run
    // from 0 to 78; a repeat or a gap shifts the numbers after it.
    sequence.insert(sequence.end(), chunks.data_sequence.begin(), chunks.data_sequence.end());
    std::sort(sequence.begin(), sequence.end());
    for (size_t i = 0; i < sequence.size(); ++i)
        EXPECT_EQ(sequence[i], i);

    long smaller = 0;
    for (const FrameControl& control : chunks.controls) {
        // The exact refresh, 1796/125875 s, does not fit the 16-bit fields of an fcTL, so the file
        // holds a close fraction: 533 x 125875 and 1796 x 37356 differ by 1 in 67 million.
        EXPECT_EQ(control.delay_numerator, 533);
        EXPECT_EQ(control.delay_denominator, 37356);
        EXPECT_LE(control.left + control.width, 640u);
        EXPECT_LE(control.top + control.height, 480u);
        smaller += control.width * control.height < 640u * 480u;
    }
    EXPECT_EQ(chunks.controls[0].width * chunks.controls[0].height, 640u * 480u);
    EXPECT_GT(smaller, 0) << "later frames hold only what changed";

    // ffmpeg's demuxer agrees on the count and the rate.
    if (HaveFfmpeg()) {
        const auto probed = Probed(path);
        EXPECT_EQ(probed.at("codec_name"), "apng");
        EXPECT_EQ(probed.at("nb_read_frames"), std::to_string(Frames));
    }
}

#ifdef SPINCLOUD_VIDEO

// Each MP4 pixel within the tolerance of its grey, so that every lit point is there.
void ExpectMp4ShowsTheRawPictures(const std::string& raw, const std::string& grey, int frames, const Shape& shape)
{
    const size_t picture_bytes = static_cast<size_t>(shape.width) * shape.height;
    ASSERT_EQ(grey.size(), frames * picture_bytes);
    for (int k = 0; k < frames; ++k) {
        long outside = 0, lit_missing = 0;
        int worst = 0;
        for (int y = 0; y < shape.height; ++y)
            for (int x = 0; x < shape.width; ++x) {
                const int level = GreyLevel[PageAt(raw, k, x, y, shape)];
                const int decoded =
                    static_cast<uint8_t>(grey[k * picture_bytes + static_cast<size_t>(y) * shape.width + x]);
                const int error = std::abs(decoded - level);
                worst = std::max(worst, error);
                outside += error > Mp4Tolerance;
                // A second limit that does not depend on Mp4Tolerance: 85 / 2 is 42, about half of
                // the darkest lit grey, so a point of colour 8 that decodes to 41 counts as lost
                // however wide the tolerance is.
                lit_missing += level > 0 && decoded < 85 / 2;
            }
        EXPECT_EQ(outside, 0) << shape.aspect << " picture " << k + 1 << ": worst " << worst;
        EXPECT_EQ(lit_missing, 0) << shape.aspect << " picture " << k + 1;
    }
}


// sample_aspect is the width of a pixel to its height. With 35:48 the square picture still shows
// at 4:3, as 640 x 35 to 350 x 48 is 22400 to 16800.
struct Mp4Case {
    const char* seed;
    Shape shape;
    const char* sample_aspect;
};

TEST(CaptureFormats, Mp4IsHighProfileAtTheExactRateWithEveryPointInPlace)
{
    REQUIRE_FFMPEG();
    constexpr int Frames = 80;  // more than two runs of key frames
    const Mp4Case cases[] = {
        {"0x1234", {"crt", 1, 640, 480}, "1:1"},
        {"3735928559", {"crt", 1, 640, 480}, "1:1"},
        {"1", {"square", 1, 640, 350}, "35:48"},
        {"0x1234", {"crt", 2, 1280, 960}, "1:1"},
    };
    for (const Mp4Case& c : cases) {
        const ProcessResult raw = Capture({"--seed", c.seed, "--frames", std::to_string(Frames), "--out", "-"});
        ASSERT_EQ(raw.exit_code, 0) << raw.err;
        TemporaryDirectory directory;
        const std::string path = directory.Path() + "/run.mp4";
        const ProcessResult result = Capture({"--seed", c.seed, "--frames", std::to_string(Frames), "--out", path,
                                              "--aspect", c.shape.aspect, "--scale", std::to_string(c.shape.scale)});
        ASSERT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.err, "");

        const auto probed = Probed(path);
        EXPECT_EQ(probed.at("codec_name"), "h264");
        EXPECT_EQ(probed.at("profile"), "High");
        EXPECT_EQ(probed.at("pix_fmt"), "yuvj420p") << "4:2:0 in full range";
        EXPECT_EQ(probed.at("color_range"), "pc");
        EXPECT_EQ(probed.at("width"), std::to_string(c.shape.width));
        EXPECT_EQ(probed.at("height"), std::to_string(c.shape.height));
        EXPECT_EQ(probed.at("sample_aspect_ratio"), c.sample_aspect);
        EXPECT_EQ(probed.at("r_frame_rate"), "125875/1796");
        EXPECT_EQ(probed.at("avg_frame_rate"), "125875/1796");
        EXPECT_EQ(probed.at("time_base"), "1/125875");
        // Time is counted in units of 1/125875 s and a frame lasts 1796 of them, so 80 frames are
        // 143680. These whole numbers let the rate come out as exactly 125875/1796, about 70.09 a
        // second.
        EXPECT_EQ(probed.at("duration_ts"), std::to_string(Frames * 1796)) << "each frame lasts one refresh";
        EXPECT_EQ(probed.at("nb_read_frames"), std::to_string(Frames));

        ExpectMp4ShowsTheRawPictures(raw.out, Decoded(path, "gray"), Frames, c.shape);
    }
}

// The dynamic loader's own account (LD_DEBUG=libs) of the libraries a run loads.
std::string LoadedLibraries(std::vector<std::string> args)
{
    // Builds its own ProcessRun because Tool has no way to set the environment. The loader writes
    // its trace to standard error, mixed with the program's own messages. A failure shows the last
    // 2000 characters at most, as the trace can be long.
    ProcessRun run;
    run.args = std::move(args);
    run.environment = {"LD_DEBUG=libs"};
    run.timeout_ms = 240000;
    const ProcessResult result = RunProcess(run);
    EXPECT_EQ(result.exit_code, 0) << result.err.substr(result.err.size() > 2000 ? result.err.size() - 2000 : 0);
    return result.err;
}

TEST(CaptureFormats, OnlyAnMp4LoadsTheVideoLibraries)
{
    TemporaryDirectory directory;
    struct Case {
        std::vector<std::string> args;
        bool loads;
    };
    const Case cases[] = {
        {{SPINCLOUD_PROGRAM, "--version"}, false},
        {{SPINCLOUD_CAPTURE, "--version"}, false},
        {{SPINCLOUD_CAPTURE, "--seed", "1", "--frames", "3", "--out", directory.Path() + "/run.apng"}, false},
        {{SPINCLOUD_CAPTURE, "--seed", "1", "--frames", "3", "--out", "-"}, false},
        {{SPINCLOUD_CAPTURE, "--seed", "1", "--frames", "3", "--out", directory.Path() + "/run.mp4"}, true},
    };
    for (const Case& c : cases) {
        const std::string loaded = LoadedLibraries(c.args);
        // Without this check an empty trace would pass the four cases that expect no library.
        ASSERT_NE(loaded.find("calling init"), std::string::npos) << "LD_DEBUG gave no account";
        for (const char* library : {"libavcodec.so", "libavformat.so", "libavutil.so"})
            EXPECT_EQ(loaded.find(library) != std::string::npos, c.loads) << library << " in " << c.args.back();
    }
}

TEST(CaptureFormats, MissingVideoLibrariesAreOneLineAndNoFile)
{
    // Where the loader finds libavcodec, hidden below by /dev/null in a mount namespace of its own.
    TemporaryDirectory directory;
    const std::string loaded =
        LoadedLibraries({SPINCLOUD_CAPTURE, "--seed", "1", "--frames", "1", "--out", directory.Path() + "/a.mp4"});
    std::string library;
    for (size_t start = 0, end; (end = loaded.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = loaded.substr(start, end - start);
        const size_t at = line.find("calling init: ");
        if (at != std::string::npos && line.find("/libavcodec.so") != std::string::npos)
            library = line.substr(at + 14);
    }
    ASSERT_NE(library, "") << "the MP4 run loaded no libavcodec";

    const std::string path = directory.Path() + "/b.mp4";
    // Being root inside the user namespace allows the bind mount, which ends with the namespace.
    // An empty file in the library's place makes loading it fail. In sh -c the first argument
    // after the script is $0, here the library, and "$@" is the tool with its options; exec makes
    // the tool's exit code the result.
    const ProcessResult result = Tool({"unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                                       "mount --bind /dev/null \"$0\" && exec \"$@\"", library, SPINCLOUD_CAPTURE,
                                       "--seed", "1", "--frames", "5", "--out", path});
    // Either name in the error text means that the setup failed: after a failed mount, && stops
    // the shell before it starts the tool. The message expected below contains neither word, so a
    // real result is not skipped.
    if (result.err.find("unshare") != std::string::npos || result.err.find("mount") != std::string::npos)
        GTEST_SKIP() << "no mount namespace of our own here: " << result.err;
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "spincloud-capture: MP4 needs libavcodec" AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)
                          " and libavformat" AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR) ": install them, or record .apng\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}

#else

TEST(CaptureFormats, Mp4IsRefusedInABuildWithoutTheVideoLibraries)
{
    const ProcessResult result = Capture({"--frames", "2", "--out", "x.mp4"});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.err.find(".mp4 output is not built into this program"), std::string::npos) << result.err;
}

#endif

struct Y4mCase {
    Shape shape;
    const char* header;
};

TEST(CaptureFormats, Y4mHoldsEveryPictureUncompressedAtTheExactRate)
{
    constexpr int Frames = 6;
    const ProcessResult raw = Capture({"--seed", "0x1234", "--frames", std::to_string(Frames), "--out", "-"});
    ASSERT_EQ(raw.exit_code, 0) << raw.err;
    const Y4mCase cases[] = {
        {{"crt", 1, 640, 480}, "YUV4MPEG2 W640 H480 F125875:1796 Ip A1:1 C420jpeg XCOLORRANGE=FULL\n"},
        {{"square", 1, 640, 350}, "YUV4MPEG2 W640 H350 F125875:1796 Ip A35:48 C420jpeg XCOLORRANGE=FULL\n"},
        {{"square", 2, 1280, 700}, "YUV4MPEG2 W1280 H700 F125875:1796 Ip A35:48 C420jpeg XCOLORRANGE=FULL\n"},
    };
    for (const Y4mCase& c : cases) {
        TemporaryDirectory directory;
        const std::string path = directory.Path() + "/run.y4m";
        const std::vector<std::string> shape = {"--aspect", c.shape.aspect, "--scale", std::to_string(c.shape.scale)};
        std::vector<std::string> to_file = {"--seed", "0x1234", "--frames", std::to_string(Frames), "--out", path};
        std::vector<std::string> to_stdout = {"--seed", "0x1234", "--frames", std::to_string(Frames),
                                              "--out",  "-",      "--format", "y4m"};
        to_file.insert(to_file.end(), shape.begin(), shape.end());
        to_stdout.insert(to_stdout.end(), shape.begin(), shape.end());
        const ProcessResult file_run = Capture(to_file);
        const ProcessResult stream_run = Capture(to_stdout);
        ASSERT_EQ(file_run.exit_code, 0) << file_run.err;
        ASSERT_EQ(stream_run.exit_code, 0) << stream_run.err;
        const std::string file = ReadFile(path);
        EXPECT_EQ(file, stream_run.out) << "the same stream to a file and to standard output";
        ASSERT_EQ(file.compare(0, std::strlen(c.header), c.header), 0) << file.substr(0, 80);

        // Each frame: its header, the luma, then both chroma planes at a quarter of its size.
        const size_t luma = static_cast<size_t>(c.shape.width) * c.shape.height;
        // Six bytes are the frame's header line. At 640 x 480 the luma is 307200 bytes and the
        // chroma planes 76800 each, so a frame takes 6 + 460800 bytes.
        ASSERT_EQ(file.size(), std::strlen(c.header) + Frames * (6 + luma * 3 / 2));
        for (int k = 0; k < Frames; ++k) {
            const size_t frame = std::strlen(c.header) + k * (6 + luma * 3 / 2);
            EXPECT_EQ(file.substr(frame, 6), "FRAME\n");
            // Nothing is compressed, so the luma must match exactly. A colour that GreyLevel marks
            // -1 cannot equal a byte and so counts as wrong.
            long wrong = 0;
            for (int y = 0; y < c.shape.height; ++y)
                for (int x = 0; x < c.shape.width; ++x)
                    wrong += static_cast<uint8_t>(file[frame + 6 + static_cast<size_t>(y) * c.shape.width + x]) !=
                             GreyLevel[PageAt(raw.out, k, x, y, c.shape)];
            // Both chroma planes together are luma / 2 bytes, and 128 is the neutral value that
            // leaves a picture grey.
            for (size_t i = 0; i < luma / 2; ++i)
                wrong += static_cast<uint8_t>(file[frame + 6 + luma + i]) != 128;
            EXPECT_EQ(wrong, 0) << c.shape.aspect << " picture " << k + 1;
        }

        if (HaveFfmpeg()) {
            const auto probed = Probed(path);
            EXPECT_EQ(probed.at("r_frame_rate"), "125875/1796");
            EXPECT_EQ(probed.at("sample_aspect_ratio"),
                      std::string(c.header).find("A1:1") != std::string::npos ? "1:1" : "35:48");
            EXPECT_EQ(probed.at("color_range"), "pc");
            EXPECT_EQ(probed.at("nb_read_frames"), std::to_string(Frames));
        }
    }
}

// The picture on the demo's screen at the start of each 2/100 s GIF tick: the last one whose
// refresh began by then, picture k beginning at k * 1796/125875 s.
std::vector<int> PicturesDueAtGifTicks(int frames)
{
    std::vector<int> due;
    for (long tick = 0;; ++tick) {
        int picture = 0;
        // Both sides are multiplied by 50 x 125875, so the comparison stays in whole numbers and a
        // picture that starts exactly on a tick is due. Tick 3 is 377625: picture 4 starts at
        // 359200 and picture 5 at 449000, so 4 is due. Ticks 0 to 3 give 0, 1, 2, 4, which leaves
        // out picture 3.
        while (static_cast<long>(picture + 1) * 1796 * 50 <= tick * 125875)
            ++picture;
        // Picture number frames would start where the last one ends, so the first tick at or after
        // that moment ends the list. Zero frames give an empty list.
        if (picture >= frames)
            return due;
        due.push_back(picture);
    }
}

TEST(CaptureFormats, GifAtRealPaceKeepsThePicturesDueAtItsTicks)
{
    constexpr int Frames = 120;
    const ProcessResult raw = Capture({"--seed", "99", "--frames", std::to_string(Frames), "--out", "-"});
    ASSERT_EQ(raw.exit_code, 0);
    TemporaryDirectory directory;
    const std::string path = directory.Path() + "/run.gif";
    const ProcessResult result =
        Capture({"--seed", "99", "--frames", std::to_string(Frames), "--out", path, "--pace", "real"});
    ASSERT_EQ(result.exit_code, 0) << result.err;

    const std::vector<int> due = PicturesDueAtGifTicks(Frames);
    // About 5 of every 7, evenly spread: kept pictures are one or two refreshes apart.
    for (size_t i = 1; i < due.size(); ++i)
        ASSERT_TRUE(due[i] - due[i - 1] == 1 || due[i] - due[i - 1] == 2) << i;
    EXPECT_EQ(due.size(), 86u);  // 120 refreshes last 1.712 s: 86 ticks of 2/100 s begin in them

    GifPictures gif;
    std::string error;
    ASSERT_TRUE(ReadGif(path, gif, error)) << error;
    ASSERT_EQ(gif.screens.size(), due.size());
    const Shape shape{"crt", 1, 640, 480};
    for (size_t k = 0; k < gif.screens.size(); ++k) {
        // The delay stays the same throughout: the real pace comes from the pictures left out and
        // not from varying delays.
        EXPECT_EQ(gif.delays[k], 2);
        long mismatches = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                mismatches += gif.screens[k][y * 640 + x] != PageAt(raw.out, due[k], x, y, shape);
        EXPECT_EQ(mismatches, 0) << "GIF picture " << k + 1 << " is the demo's picture " << due[k] + 1;
    }
}

TEST(CaptureFormats, HelpListsTheFormatsAndThePace)
{
    const ProcessResult result = Capture({"--help"});
    EXPECT_EQ(result.exit_code, 0);
    // Some of these pieces state facts tested above, such as the APNG delay and the share of
    // pictures a GIF keeps, so a change of timing has to reach the help text as well.
    for (const char* text : {".apng", ".mp4", ".y4m", "533/37356 s", "--pace P", "5 of every 7", "--format F"})
        EXPECT_NE(result.out.find(text), std::string::npos) << text;
}

TEST(CaptureFormats, UnwritablePlacesAndFullDisksLeaveNoFile)
{
    std::vector<std::string> names = {"run.apng", "run.y4m"};
#ifdef SPINCLOUD_VIDEO
    names.push_back("run.mp4");
#endif
    for (const std::string& name : names) {
        for (const std::string& path : {"/nonexistent-spincloud/" + name}) {
            const ProcessResult result = Capture({"--frames", "2", "--out", path});
            EXPECT_EQ(result.exit_code, 1) << path;
            EXPECT_NE(result.err.find("spincloud-capture: cannot write " + path), std::string::npos) << result.err;
        }
        TemporaryDirectory directory;
        const std::string path = directory.Path() + "/" + name;
        // The limit stands in for a full disk: the first Y4M frame alone needs 460806 bytes, far
        // more than 3000. The empty directory checked below shows that no part of a file stays
        // behind.
        const ProcessResult result = Capture({"--seed", "5", "--frames", "60", "--out", path}, 3000);
        EXPECT_EQ(result.exit_code, 1) << name;
        EXPECT_NE(result.err.find("cannot write " + path), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "one line: " << result.err;
        EXPECT_TRUE(directory.Files().empty()) << name;
    }
}

}  // namespace
