// The pixel encoders' pictures read back by decoders of their own: sixel's bands, registers and
// repeats; kitty's chunks, base64 and zlib. And the picture's fit to terminals of every size.
#include "platform/services/page.h"
#include "platform/services/palette.h"
#include "platform/terminal/pixels.h"
#include "platform/terminal/terminal_encoder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB; 0xFF000000 where nothing was drawn
};

int Number(const std::string& text, size_t& at)
{
    int value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + (text[at++] - '0');
    return value;
}

// Decodes the one sixel picture in `bytes` (DCS ... q ... ST).
Picture DecodeSixel(const std::string& bytes)
{
    Picture picture;
    size_t at = bytes.find("\x1bP");
    const size_t q = bytes.find('q', at);
    const size_t end = bytes.find("\x1b\\", q);
    if (at == std::string::npos || q == std::string::npos || end == std::string::npos)
        return picture;
    std::map<int, uint32_t> registers;
    int colour = 0, x = 0, band = 0;
    for (at = q + 1; at < end;) {
        const char c = bytes[at++];
        if (c == '"') {
            Number(bytes, at), ++at, Number(bytes, at), ++at;
            picture.width = Number(bytes, at);
            ++at;
            picture.height = Number(bytes, at);
            picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0xFF000000);
        } else if (c == '#') {
            colour = Number(bytes, at);
            if (at < end && bytes[at] == ';') {
                ++at;
                const int system = Number(bytes, at);
                int channel[3] = {};
                for (int& value : channel)
                    ++at, value = Number(bytes, at) * 255 / 100;  // as xterm reads percent
                EXPECT_EQ(system, 2);
                registers[colour] = static_cast<uint32_t>(channel[0] << 16 | channel[1] << 8 | channel[2]);
            }
        } else if (c == '$') {
            x = 0;
        } else if (c == '-') {
            x = 0;
            band += 6;
        } else if (c == '!' || (c >= '?' && c <= '~')) {
            int repeat = 1;
            char sixel = c;
            if (c == '!') {
                repeat = Number(bytes, at);
                sixel = bytes[at++];
            }
            for (int r = 0; r < repeat; ++r, ++x)
                for (int bit = 0; bit < 6; ++bit)
                    if ((sixel - '?') >> bit & 1 && x < picture.width && band + bit < picture.height)
                        picture.pixels[static_cast<size_t>(band + bit) * picture.width + x] = registers[colour];
        }
    }
    return picture;
}

// Base64 as kitty's codes carry it; what is not a digit is passed over.
std::string DecodeBase64(const std::string& base64)
{
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned value = 0, bits = 0;
    for (char c : base64) {
        const char* found = c != '=' ? std::strchr(digits, c) : nullptr;
        if (found == nullptr)
            continue;
        value = value << 6 | static_cast<unsigned>(found - digits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>(value >> bits & 0xFF);
        }
    }
    return bytes;
}

// Decodes the kitty transmission in `bytes`: direct, zlib-compressed 24-bit pixels.
Picture DecodeKitty(const std::string& bytes, std::string& control)
{
    Picture picture;
    std::string base64;
    for (size_t at = bytes.find("\x1b_G"); at != std::string::npos; at = bytes.find("\x1b_G", at)) {
        const size_t semicolon = bytes.find(';', at), end = bytes.find("\x1b\\", at);
        if (control.empty())
            control = bytes.substr(at + 3, semicolon - at - 3);
        base64 += bytes.substr(semicolon + 1, end - semicolon - 1);
        at = end;
    }
    const std::string compressed = DecodeBase64(base64);
    const auto field = [&control](const std::string& name) {
        const size_t at = control.find("," + name + "=");
        size_t from = at + name.size() + 2;
        return at == std::string::npos ? -1 : Number(control, from);
    };
    picture.width = field("s");
    picture.height = field("v");
    std::vector<unsigned char> rgb(static_cast<size_t>(picture.width) * picture.height * 3);
    uLongf size = rgb.size();
    EXPECT_EQ(uncompress(rgb.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
              Z_OK);
    EXPECT_EQ(size, rgb.size());
    for (size_t i = 0; i < rgb.size() / 3; ++i)
        picture.pixels.push_back(static_cast<uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]));
    return picture;
}

// The page at twice its size, as `scaling = nearest` shows it.
void ExpectTwiceThePage(const Picture& picture, const std::vector<uint8_t>& page, int tolerance)
{
    ASSERT_EQ(picture.width, 2 * PageWidth);
    ASSERT_EQ(picture.height, 2 * PageHeight);
    long wrong = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t want = StandardPalette[page[(y / 2) * PageWidth + x / 2]];
            const uint32_t got = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            for (int shift : {0, 8, 16})
                wrong += std::abs(int(want >> shift & 0xFF) - int(got >> shift & 0xFF)) > tolerance;
        }
    }
    EXPECT_EQ(wrong, 0);
}

class PixelEncoderTest : public testing::Test {
protected:
    void SetUp() override
    {
        page_.assign(PageSize, 0);
        page_[0] = 15;  // the corners, and greys between
        page_[PageSize - 1] = 15;
        page_[100 * PageWidth + 200] = 7;
        page_[101 * PageWidth + 200] = 8;
        for (int x = 300; x < 340; ++x)
            page_[175 * PageWidth + x] = 15;
        settings_.aspect = AspectMode::Square;
        settings_.scaling = ScalingMode::Nearest;
        terminal_.columns = 160;
        terminal_.rows = 50;
        terminal_.width = 1280;
        terminal_.height = 800;
    }
    std::vector<uint8_t> page_;
    DriverSettings settings_;
    TerminalGeometry terminal_;
};

TEST_F(PixelEncoderTest, SixelDrawsEveryPixelInThePalettesGreysAndOnlyWhenThePageChanged)
{
    SixelEncoder.begin(terminal_, settings_);
    std::string out;
    SixelEncoder.encode(page_.data(), out);
    // 85 and 170 go as 33 % and 67 %: 84 and 170 back (171 where a terminal rounds).
    ExpectTwiceThePage(DecodeSixel(out), page_, 2);
    for (const char* colour_register : {"#0;2;0;0;0", "#7;2;67;67;67#8;2;33;33;33#15;2;100;100;100"})
        EXPECT_NE(out.find(colour_register), std::string::npos) << colour_register;
    EXPECT_NE(out.find("\x1b"
                       "7"),
              std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 4), "\x1b\\\x1b"
                                          "8")
        << "the cursor put back";
    std::string again;
    SixelEncoder.encode(page_.data(), again);
    EXPECT_TRUE(again.empty());
    page_[0] = 0;
    SixelEncoder.encode(page_.data(), again);
    ExpectTwiceThePage(DecodeSixel(again), page_, 2);
}

TEST_F(PixelEncoderTest, KittyReplacesOneImageAndOnlyWhenThePageChanged)
{
    KittyEncoder.begin(terminal_, settings_);
    std::string out, control;
    KittyEncoder.encode(page_.data(), out);
    ExpectTwiceThePage(DecodeKitty(out, control), page_, 0);
    EXPECT_EQ(control.find("a=T,i=1,p=1,"), 0u) << control;
    std::string again;
    KittyEncoder.encode(page_.data(), again);
    EXPECT_TRUE(again.empty());
    page_[5 * PageWidth + 5] = 7;
    KittyEncoder.encode(page_.data(), again);
    control.clear();
    ExpectTwiceThePage(DecodeKitty(again, control), page_, 0);
    EXPECT_EQ(control.find("a=T,i=1,p=1,"), 0u) << control;
}

// Sharp scaling painted where the page changed is the sharp picture of the whole new page.
TEST_F(PixelEncoderTest, KittySharpPicturesFollowThePageWhereItChanged)
{
    settings_.scaling = ScalingMode::Sharp;
    terminal_.width = 1000;  // 960x525 in 6-pixel cells: blends at page pixels' edges
    terminal_.height = 560;
    KittyEncoder.begin(terminal_, settings_);
    std::string out;
    KittyEncoder.encode(page_.data(), out);
    for (int step = 0; step < 3; ++step) {
        for (int i = 0; i < 500; ++i)  // points moved, and points on the same pixel again
            page_[static_cast<size_t>(i * 7919 + step * 104729) % PageSize] =
                static_cast<uint8_t>((i + step) % 3 == 0 ? 0 : 15 - 7 * (i % 2));
        out.clear();
        KittyEncoder.encode(page_.data(), out);
        std::string control;
        const Picture picture = DecodeKitty(out, control);
        std::vector<uint32_t> whole(static_cast<size_t>(picture.width) * picture.height);
        PaintSharpPicture(MakeSharpPicture(0, 0, picture.width, picture.height), page_.data(), whole.data(),
                          picture.width);
        EXPECT_GT(picture.width, PageWidth);
        EXPECT_TRUE(picture.pixels == whole) << "step " << step;
    }
}

// kitty with scaling = crt in a terminal of 1440x1080 pixels: pictures up to 1080p's 4:3 instead
// of 1280x960, the scaler's crt bytes as the page changes; in a smaller terminal, sharp.
TEST_F(PixelEncoderTest, KittyCrtPicturesAreTheScalersBytesWhereTheTerminalHasTheRows)
{
    settings_.aspect = AspectMode::Crt;
    settings_.scaling = ScalingMode::Crt;
    for (const bool tall : {true, false}) {
        SCOPED_TRACE(tall ? "1440x1080" : "1280x960");
        terminal_.columns = 160;
        terminal_.rows = 60;
        terminal_.width = tall ? 1440 : 1280;
        terminal_.height = tall ? 1080 : 960;
        KittyEncoder.begin(terminal_, settings_);
        std::string out;
        KittyEncoder.encode(page_.data(), out);
        for (int step = 0; step < 3; ++step) {
            for (int i = 0; i < 500; ++i)
                page_[static_cast<size_t>(i * 7919 + step * 104729 + tall) % PageSize] =
                    static_cast<uint8_t>((i + step) % 3 == 0 ? 0 : 15 - 7 * (i % 2));
            out.clear();
            KittyEncoder.encode(page_.data(), out);
            std::string control;
            const Picture picture = DecodeKitty(out, control);
            ASSERT_EQ(picture.height >= CrtLeastHeight, tall) << picture.height;
            std::vector<uint32_t> whole(static_cast<size_t>(picture.width) * picture.height);
            if (tall)
                PaintCrtPicture(MakeCrtPicture(0, 0, picture.width, picture.height), page_.data(), whole.data(),
                                picture.width);
            else
                PaintSharpPicture(MakeSharpPicture(0, 0, picture.width, picture.height), page_.data(), whole.data(),
                                  picture.width);
            EXPECT_TRUE(picture.pixels == whole) << "step " << step;
        }
        KittyEncoder.end();
    }
}

// The name of the shared memory object a kitty picture's code carries; "" where none.
std::string SharedObjectName(const std::string& out)
{
    const size_t semicolon = out.find(';', out.find("t=s,S="));
    if (out.find("t=s,S=") == std::string::npos || semicolon == std::string::npos)
        return {};
    return DecodeBase64(out.substr(semicolon + 1, out.find("\x1b\\", semicolon) - semicolon - 1));
}

// The size and bytes of a shared memory object; false where there is none by this name.
bool ReadSharedObject(const std::string& name, std::vector<unsigned char>& bytes)
{
    const int object = shm_open(name.c_str(), O_RDONLY, 0);
    if (object < 0)
        return false;
    struct stat status {};
    const bool ok = fstat(object, &status) == 0;
    bytes.resize(ok ? static_cast<size_t>(status.st_size) : 0);
    const bool read = ok && pread(object, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    close(object);
    return read;
}

// Through shared memory the codes carry only the object's name; the program removes its
// objects at the end, whether the terminal did or not.
TEST_F(PixelEncoderTest, KittyThroughSharedMemoryLeavesNoObjectBehind)
{
    terminal_.kitty_shared = true;
    KittyEncoder.begin(terminal_, settings_);
    std::string out;
    KittyEncoder.encode(page_.data(), out);
    EXPECT_LT(out.size(), 200u);
    const std::string name = SharedObjectName(out);
    ASSERT_EQ(name.rfind("/spincloud-", 0), 0u) << name;
    const int object = shm_open(name.c_str(), O_RDONLY, 0);
    ASSERT_GE(object, 0) << name;
    struct stat status {};
    ASSERT_EQ(fstat(object, &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "the program's own";
    std::vector<unsigned char> rgb(static_cast<size_t>(status.st_size));
    ASSERT_EQ(pread(object, rgb.data(), rgb.size(), 0), static_cast<ssize_t>(rgb.size()));
    close(object);
    Picture picture;
    picture.width = 2 * PageWidth;
    picture.height = 2 * PageHeight;
    ASSERT_EQ(rgb.size(), static_cast<size_t>(picture.width) * picture.height * 3);
    for (size_t i = 0; i < rgb.size(); i += 3)
        picture.pixels.push_back(static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
    ExpectTwiceThePage(picture, page_, 0);
    KittyEncoder.end();
    EXPECT_LT(shm_open(name.c_str(), O_RDONLY, 0), 0) << "removed at the end";
}

// The terminal maps an object at the size its picture's code gives, maybe many pictures later
// when it is busy: an object changed meanwhile, made smaller for a smaller terminal, would fault
// in the terminal. Each object stays as it was made until the program removes it.
TEST_F(PixelEncoderTest, KittyNeverChangesAnObjectATerminalMayStillRead)
{
    terminal_.kitty_shared = true;
    KittyEncoder.begin(terminal_, settings_);
    std::string out;
    KittyEncoder.encode(page_.data(), out);
    const std::string first = SharedObjectName(out);
    std::vector<unsigned char> made, now;
    ASSERT_TRUE(ReadSharedObject(first, made)) << out;

    terminal_.width /= 2;  // the terminal made smaller: smaller pictures from now on
    terminal_.height /= 2;
    KittyEncoder.begin(terminal_, settings_);
    std::vector<std::string> names;
    for (int picture = 0; picture < 20; ++picture) {
        page_[50 * PageWidth + picture] ^= 15;  // a change, so that each is a new picture
        out.clear();
        KittyEncoder.encode(page_.data(), out);
        names.push_back(SharedObjectName(out));
        ASSERT_TRUE(ReadSharedObject(names.back(), now)) << "picture " << picture;
        EXPECT_NE(out.find("S=" + std::to_string(now.size()) + ";"), std::string::npos)
            << "the object is the size its code gives";
        if (ReadSharedObject(first, now)) {
            ASSERT_EQ(now, made) << "the first picture's object changed after picture " << picture;
        }
    }
    KittyEncoder.end();
    for (const std::string& name : names)
        EXPECT_FALSE(ReadSharedObject(name, now)) << name << " removed at the end";
}

// A terminal keeping kitty's image 1 as kitty does: a=T replaces it, a=f,r=1 writes a rectangle
// over it; an object in shared memory is read and removed (one removed before is passed over,
// as kitty's error is under q=2), a file read at O= and left, data in the codes inflated. A
// file's transmission is answered to the encoder as kitty answers it (OK, or `refusal`), unless
// `answering` is off; then the answers wait in `unanswered`.
struct KittyModel {
    Picture image;
    std::map<std::string, std::string> shown;  // the control data of the last a=T
    int missed = 0;                            // transmissions whose object was gone
    int files = 0;                             // transmissions from a file
    bool answering = true;
    std::string refusal;  // kitty's error for a file, such as "EBADF:Refusing to read"
    std::vector<std::string> unanswered;

    static std::map<std::string, std::string> Fields(const std::string& control)
    {
        std::map<std::string, std::string> fields;
        for (size_t at = 0; at < control.size();) {
            const size_t comma = std::min(control.find(',', at), control.size());
            const size_t equals = control.find('=', at);
            if (equals < comma)
                fields[control.substr(at, equals - at)] = control.substr(equals + 1, comma - equals - 1);
            at = comma + 1;
        }
        return fields;
    }

    void Take(const std::string& bytes)
    {
        std::map<std::string, std::string> fields;
        std::string payload;
        for (size_t at = bytes.find("\x1b_G"); at != std::string::npos; at = bytes.find("\x1b_G", at)) {
            const size_t semicolon = bytes.find(';', at), end = bytes.find("\x1b\\", at);
            ASSERT_TRUE(semicolon < end && end != std::string::npos);
            const std::map<std::string, std::string> these = Fields(bytes.substr(at + 3, semicolon - at - 3));
            if (these.count("a"))
                fields = these;
            payload += bytes.substr(semicolon + 1, end - semicolon - 1);
            at = end;
            if (these.count("m") && these.at("m") == "1")
                continue;
            Apply(fields, DecodeBase64(payload));
            payload.clear();
        }
    }

    void Apply(const std::map<std::string, std::string>& fields, const std::string& data)
    {
        const int width = std::atoi(fields.at("s").c_str()), height = std::atoi(fields.at("v").c_str());
        std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
        if (fields.count("t") && fields.at("t") == "f") {
            ASSERT_EQ(fields.at("f"), "32");
            ASSERT_TRUE(fields.count("p")) << "an answer the encoder can tell apart";
            ++files;
            const std::string answer = "Gi=1,p=" + fields.at("p") + ",r=1;" + (refusal.empty() ? "OK" : refusal);
            if (answering)
                KittyEncoder.answer(answer);
            else
                unanswered.push_back(answer);
            if (!refusal.empty())
                return;
            const long offset = std::atol(fields.at("O").c_str()), size = std::atol(fields.at("S").c_str());
            ASSERT_EQ(offset % sysconf(_SC_PAGESIZE), 0) << "kitty maps it from there";
            ASSERT_EQ(size, long{width} * height * 4);
            std::vector<unsigned char> rgba(static_cast<size_t>(size));
            const int file = open(data.c_str(), O_RDONLY | O_NOFOLLOW);
            ASSERT_GE(file, 0) << data;
            ASSERT_EQ(pread(file, rgba.data(), rgba.size(), offset), size);
            close(file);
            for (size_t i = 0; i < rgba.size() / 4; ++i) {
                ASSERT_EQ(rgba[4 * i + 3], 255) << "opaque";
                std::memcpy(&rgb[3 * i], &rgba[4 * i], 3);
            }
        } else if (fields.count("t") && fields.at("t") == "s") {
            std::vector<unsigned char> object;
            if (!ReadSharedObject(data, object)) {
                ++missed;
                return;
            }
            shm_unlink(data.c_str());
            ASSERT_EQ(object.size(), rgb.size());
            rgb = object;
        } else {
            uLongf size = rgb.size();
            ASSERT_EQ(uncompress(rgb.data(), &size, reinterpret_cast<const Bytef*>(data.data()), data.size()), Z_OK);
            ASSERT_EQ(size, rgb.size());
        }
        int left = 0, top = 0;
        if (fields.at("a") == "T") {
            shown = fields;
            image.width = width;
            image.height = height;
            image.pixels.assign(static_cast<size_t>(width) * height, 0xFF000000);
        } else {
            ASSERT_EQ(fields.at("a"), "f");
            ASSERT_EQ(fields.at("r"), "1") << "the one frame";
            left = std::atoi(fields.at("x").c_str());
            top = std::atoi(fields.at("y").c_str());
            ASSERT_TRUE(left >= 0 && top >= 0 && left + width <= image.width && top + height <= image.height);
        }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
                image.pixels[static_cast<size_t>(top + y) * image.width + left + x] =
                    static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
            }
    }
};

// The page as the encoder's picture should show it: sharp, or nearest at twice its size.
std::vector<uint32_t> ExpectedPicture(const std::vector<uint8_t>& page, int width, int height, bool sharp)
{
    std::vector<uint32_t> whole(static_cast<size_t>(width) * height);
    if (sharp) {
        PaintSharpPicture(MakeSharpPicture(0, 0, width, height), page.data(), whole.data(), width);
        return whole;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            whole[static_cast<size_t>(y) * width + x] =
                StandardPalette[page[static_cast<size_t>(y * PageHeight / height) * PageWidth + x * PageWidth / width]];
    return whole;
}

void MovePoints(std::vector<uint8_t>& page, int step)
{
    for (int i = 0; i < 500; ++i)  // points moved, and points on the same pixel again
        page[static_cast<size_t>(i * 7919 + step * 104729) % PageSize] =
            static_cast<uint8_t>((i + step) % 3 == 0 ? 0 : 15 - 7 * (i % 2));
}

// Kitty itself gets the picture whole once, then only the rectangle that changed, written over
// its image: the image it keeps is the whole picture every time, through shared memory and in
// the codes, sharp and nearest.
TEST_F(PixelEncoderTest, KittyEditsItsImageWhereThePageChanged)
{
    for (const bool shared : {true, false}) {
        for (const int kind : {0, 1, 2}) {  // sharp, nearest at twice the page, nearest at 960x525
            const bool sharp = kind == 0;
            SCOPED_TRACE(std::string(shared ? "shared memory, " : "in the codes, ") + "case " + std::to_string(kind));
            SetUp();
            settings_.scaling = sharp ? ScalingMode::Sharp : ScalingMode::Nearest;
            if (kind != 1) {
                terminal_.width = 1000;  // 960x525 in 6-pixel cells: blends at page pixels' edges
                terminal_.height = 560;
            }
            terminal_.kitty_shared = shared;
            terminal_.kitty_frames = true;
            KittyEncoder.begin(terminal_, settings_);
            KittyModel kitty;
            std::string out;
            KittyEncoder.encode(page_.data(), out);
            EXPECT_NE(out.find("a=T,"), std::string::npos) << "the first picture whole";
            kitty.Take(out);
            for (int step = 0; step < 4; ++step) {
                MovePoints(page_, step);
                out.clear();
                KittyEncoder.encode(page_.data(), out);
                EXPECT_EQ(out.find("a=T,"), std::string::npos) << "step " << step;
                kitty.Take(out);
                ASSERT_EQ(kitty.image.pixels,
                          ExpectedPicture(page_, kitty.image.width, kitty.image.height, sharp)) << "step " << step;
            }
            // One pixel changed: the pixels it shows in, and no more.
            page_[200 * PageWidth + 320] = 15;
            out.clear();
            KittyEncoder.encode(page_.data(), out);
            kitty.Take(out);
            EXPECT_EQ(kitty.image.pixels, ExpectedPicture(page_, kitty.image.width, kitty.image.height, sharp));
            if (kind == 1) {
                // Through a file, the rows it shows in, whole (1280 pixels of 4 bytes a row: a
                // memory page starts every fourth row).
                const char* rows = shared ? ",x=0,y=400,s=1280,v=2,p=" : ",x=640,y=400,s=2,v=2,";
                EXPECT_NE(out.find(rows), std::string::npos) << out;
            }
            EXPECT_EQ(kitty.missed, 0);
            EXPECT_EQ(kitty.files > 0, shared) << "kitty 0.20 and later reads the files";
            KittyEncoder.end();
        }
    }
}

// A terminal far behind may come to a rectangle's object after the program removed it: the
// picture after the program found one unread goes whole, and the image is right again.
TEST_F(PixelEncoderTest, KittyFarBehindGetsTheWholePictureAgain)
{
    terminal_.kitty_shared = true;
    terminal_.kitty_frames = true;
    KittyEncoder.begin(terminal_, settings_);
    KittyModel kitty;
    std::string out, behind;
    KittyEncoder.encode(page_.data(), out);
    kitty.Take(out);
    // More pictures than the program keeps objects for, each a pixel, the first ones far from the
    // others so that no later rectangle covers them.
    for (int step = 0; step < 12; ++step) {
        page_[step < 4 ? (10 + step) * PageWidth + 10 : 300 * PageWidth + 600 - step] ^= 15;
        out.clear();
        KittyEncoder.encode(page_.data(), out);
        behind += out;
    }
    page_[300 * PageWidth + 500] = 7;
    out.clear();
    KittyEncoder.encode(page_.data(), out);
    kitty.Take(behind + out);
    EXPECT_GT(kitty.missed, 0) << "objects removed before the terminal came to them";
    EXPECT_EQ(kitty.image.pixels, ExpectedPicture(page_, kitty.image.width, kitty.image.height, false));
    KittyEncoder.end();
}

// The file a picture's code names through t=f; "" where none.
std::string PictureFileName(const std::string& out)
{
    const size_t at = out.find(",t=f,");
    const size_t semicolon = out.find(';', at);
    if (at == std::string::npos || semicolon == std::string::npos)
        return {};
    return DecodeBase64(out.substr(semicolon + 1, out.find("\x1b\\", semicolon) - semicolon - 1));
}

std::string FileBytes(const std::string& name)
{
    std::string bytes;
    const int file = open(name.c_str(), O_RDONLY | O_NOFOLLOW);
    if (file < 0)
        return bytes;
    char buffer[65536];
    for (ssize_t got; (got = read(file, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(got));
    close(file);
    return bytes;
}

std::string PictureFolder() { return "/dev/shm/spincloud-" + std::to_string(getpid()) + "-pictures"; }

class KittyFilesTest : public PixelEncoderTest {
protected:
    void SetUp() override
    {
        PixelEncoderTest::SetUp();
        terminal_.kitty_shared = true;
        terminal_.kitty_frames = true;
        KittyEncoder.begin(terminal_, settings_);
        std::string out;
        KittyEncoder.encode(page_.data(), out);
        kitty_.Take(out);
    }
    void TearDown() override { KittyEncoder.end(); }
    // The next picture after points moved, taken by the model; the codes.
    std::string Next(int step)
    {
        MovePoints(page_, step);
        std::string out;
        KittyEncoder.encode(page_.data(), out);
        kitty_.Take(out);
        return out;
    }
    void ExpectThePage()
    {
        EXPECT_EQ(kitty_.image.pixels, ExpectedPicture(page_, kitty_.image.width, kitty_.image.height, false));
    }
    KittyModel kitty_;
};

// A file kitty has not answered for is never written: while all four wait, the picture goes
// through shared memory; kitty's answer for one frees it and those sent before it.
TEST_F(KittyFilesTest, AFileIsWrittenAgainOnlyOnceKittyHasAnsweredForIt)
{
    kitty_.answering = false;
    std::vector<std::string> names, contents;
    for (int step = 0; step < 4; ++step) {
        const std::string out = Next(step);
        names.push_back(PictureFileName(out));
        ASSERT_FALSE(names.back().empty()) << "step " << step << ": " << out;
        contents.push_back(FileBytes(names.back()));
        ExpectThePage();
    }
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 4u) << "four files";
    for (int step = 4; step < 7; ++step) {
        const std::string out = Next(step);
        EXPECT_TRUE(PictureFileName(out).empty()) << "step " << step;
        EXPECT_NE(out.find(",t=s,"), std::string::npos) << "through shared memory meanwhile";
        ExpectThePage();
    }
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(FileBytes(names[i]), contents[i]) << names[i] << " changed while kitty may still read it";
    // The second file's answer: the first two are free again, the first sent of them first.
    KittyEncoder.answer(kitty_.unanswered[1]);
    EXPECT_EQ(PictureFileName(Next(7)), names[0]);
    EXPECT_EQ(PictureFileName(Next(8)), names[1]);
    EXPECT_TRUE(PictureFileName(Next(9)).empty());
    ExpectThePage();
    EXPECT_EQ(FileBytes(names[2]), contents[2]);
    // An answer repeated, or for no file of ours, frees nothing.
    KittyEncoder.answer(kitty_.unanswered[1]);
    KittyEncoder.answer("Gi=1,p=1;OK");
    KittyEncoder.answer("Gi=1,p=99999;OK");
    EXPECT_TRUE(PictureFileName(Next(10)).empty());
    ExpectThePage();
}

// Kitty's error for a file: the rows never reached the image, so the next picture goes whole;
// where it could not open or map it (EBADF: a kitty that refuses the folder, or one on another
// machine after all) the pictures go as before from then on, otherwise through the files still.
TEST_F(KittyFilesTest, KittysErrorForAFileSendsThePictureWholeAndARefusalAsBefore)
{
    struct ErrorCase {
        const char* error;
        bool files_after;
    };
    const ErrorCase cases[] = {
        {"EBADF:Refusing to read image file as permission was denied", false},
        {"EBADF:Failed to open file for graphics transmission with error: [2] No such file or directory", false},
        {"ENOENT:No such image", true},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.error);
        KittyEncoder.end();
        SetUp();
        kitty_.refusal = c.error;
        EXPECT_FALSE(PictureFileName(Next(0)).empty());
        kitty_.refusal.clear();
        const std::string whole = Next(1);
        EXPECT_NE(whole.find("a=T,"), std::string::npos) << "the picture whole again";
        EXPECT_NE(whole.find(",t=s,"), std::string::npos);
        ExpectThePage();
        for (int step = 2; step < 8; ++step) {
            const std::string out = Next(step);
            EXPECT_EQ(!PictureFileName(out).empty(), c.files_after) << "step " << step;
            ExpectThePage();
        }
    }
}

// The files are in a folder only this user can open, each only this user's to read, and go at
// the end with the folder.
TEST_F(KittyFilesTest, ThePictureFilesAreOnlyTheUsersAndGoAtTheEnd)
{
    const std::string name = PictureFileName(Next(0));
    ASSERT_EQ(name.rfind(PictureFolder() + "/", 0), 0u) << name;
    struct stat folder {}, file {};
    ASSERT_EQ(lstat(PictureFolder().c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.st_uid, geteuid());
    ASSERT_EQ(lstat(name.c_str(), &file), 0);
    EXPECT_TRUE(S_ISREG(file.st_mode));
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    KittyEncoder.end();
    EXPECT_NE(lstat(name.c_str(), &file), 0) << name << " left behind";
    EXPECT_NE(lstat(PictureFolder().c_str(), &folder), 0) << "the folder left behind";
}

// scaling = crt through the files: the scaler's crt bytes (in kitty's 32-bit order there) as
// the page changes, the same as the picture painted whole.
TEST_F(PixelEncoderTest, KittyCrtPicturesThroughTheFilesAreTheScalersBytes)
{
    settings_.aspect = AspectMode::Crt;
    settings_.scaling = ScalingMode::Crt;
    terminal_.columns = 160;
    terminal_.rows = 60;
    terminal_.width = 1440;
    terminal_.height = 1080;
    terminal_.kitty_shared = true;
    terminal_.kitty_frames = true;
    KittyEncoder.begin(terminal_, settings_);
    KittyModel kitty;
    std::string out;
    KittyEncoder.encode(page_.data(), out);
    kitty.Take(out);
    for (int step = 0; step < 6; ++step) {
        MovePoints(page_, step);
        out.clear();
        KittyEncoder.encode(page_.data(), out);
        kitty.Take(out);
        ASSERT_GE(kitty.image.height, CrtLeastHeight);
        std::vector<uint32_t> whole(static_cast<size_t>(kitty.image.width) * kitty.image.height);
        PaintCrtPicture(MakeCrtPicture(0, 0, kitty.image.width, kitty.image.height), page_.data(), whole.data(),
                        kitty.image.width);
        EXPECT_TRUE(kitty.image.pixels == whole) << "step " << step;
    }
    EXPECT_GT(kitty.files, 0);
    KittyEncoder.end();
}

// A folder of the name made before the program's (a link to elsewhere, or someone's folder
// others may open) is never used, followed or changed: the pictures go as before.
TEST_F(PixelEncoderTest, KittyNeverUsesAPictureFolderPlantedBeforeIt)
{
    const std::string elsewhere = "/dev/shm/spincloud-planted-" + std::to_string(getpid());
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link to a folder" : "a folder of mode 0755");
        ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
        if (link)
            ASSERT_EQ(symlink(elsewhere.c_str(), PictureFolder().c_str()), 0);
        else
            ASSERT_EQ(mkdir(PictureFolder().c_str(), 0755), 0);
        terminal_.kitty_shared = true;
        terminal_.kitty_frames = true;
        KittyEncoder.begin(terminal_, settings_);
        KittyModel kitty;
        for (int step = 0; step < 4; ++step) {
            MovePoints(page_, step);
            std::string out;
            KittyEncoder.encode(page_.data(), out);
            kitty.Take(out);
            EXPECT_TRUE(PictureFileName(out).empty()) << out;
        }
        EXPECT_EQ(kitty.image.pixels, ExpectedPicture(page_, kitty.image.width, kitty.image.height, false));
        KittyEncoder.end();
        struct stat planted {};
        ASSERT_EQ(lstat(PictureFolder().c_str(), &planted), 0) << "left where it was";
        EXPECT_EQ(S_ISLNK(planted.st_mode), link);
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "nothing written through it";
        std::filesystem::remove(PictureFolder());
        std::filesystem::remove(elsewhere);
    }
}

// kitty_scaling = terminal: the page itself, in the cells the picture would fill.
TEST_F(PixelEncoderTest, KittyScaledByTheTerminalIsThePage)
{
    settings_.kitty_scaling = KittyScaling::Terminal;
    for (const bool frames : {false, true}) {
        terminal_.kitty_frames = frames;
        KittyEncoder.begin(terminal_, settings_);
        KittyModel kitty;
        std::string out;
        KittyEncoder.encode(page_.data(), out);
        kitty.Take(out);
        EXPECT_EQ(kitty.shown["c"], "160");  // 1280x700 in 8x16 cells
        EXPECT_EQ(kitty.shown["r"], "44");
        ASSERT_EQ(kitty.image.width, PageWidth);
        ASSERT_EQ(kitty.image.height, PageHeight);
        MovePoints(page_, 0);
        out.clear();
        KittyEncoder.encode(page_.data(), out);
        kitty.Take(out);
        EXPECT_EQ(kitty.image.pixels, ExpectedPicture(page_, PageWidth, PageHeight, false)) << frames;
        KittyEncoder.end();
    }
}

// Bands without a changed row are sent as encoded before: each picture is still the page,
// sharp ones the nearest palette grey of each blended pixel, whatever moved where.
TEST_F(PixelEncoderTest, SixelPicturesFollowThePageWhereverItChanged)
{
    for (const bool sharp : {false, true}) {
        SCOPED_TRACE(sharp ? "sharp" : "nearest");
        SetUp();
        settings_.scaling = sharp ? ScalingMode::Sharp : ScalingMode::Nearest;
        if (sharp) {
            terminal_.width = 1000;
            terminal_.height = 600;
        }
        SixelEncoder.begin(terminal_, settings_);
        std::string out;
        SixelEncoder.encode(page_.data(), out);
        for (int step = 0; step < 5; ++step) {
            if (step == 3)
                page_[349 * PageWidth + 639] = 7;  // the last band alone
            else
                MovePoints(page_, step);
            out.clear();
            SixelEncoder.encode(page_.data(), out);
            const Picture picture = DecodeSixel(out);
            std::vector<uint32_t> expected = ExpectedPicture(page_, picture.width, picture.height, sharp);
            for (uint32_t& colour : expected)
                colour = StandardPalette[NearestPaletteColour(colour)];
            long wrong = 0;
            for (size_t p = 0; p < expected.size(); ++p)
                for (int shift : {0, 8, 16})
                    wrong += std::abs(int(expected[p] >> shift & 0xFF) - int(picture.pixels[p] >> shift & 0xFF)) > 2;
            EXPECT_EQ(wrong, 0) << "step " << step;
        }
    }
}

TEST(PixelLayout, FitsTheTerminalAt4To3AndStaysWithinThePagesBounds)
{
    struct Case {
        int columns, rows, width, height;
        int picture_width, picture_height;
        ScalingMode scaling = ScalingMode::Sharp;
    };
    const Case cases[] = {
        {80, 24, 800, 480, 640, 480},                                          // height-bound
        {100, 60, 1000, 1200, 1000, 750},                                      // width-bound
        {80, 24, 0, 0, 512, 384},                                              // no pixel size: 8x16 cells
        {50000, 50000, 500000, 1000000, MostPictureWidth, MostPictureHeight},  // a claimed huge terminal
        {1, 1, 1, 1, 1, 1},
        {100, 60, 1000, 1200, 933, 700, ScalingMode::Integer},  // twice the page's height
        {80, 24, 800, 480, 467, 350, ScalingMode::Integer},
        {80, 24, 400, 240, 320, 240, ScalingMode::Integer},  // smaller than the page: as nearest
    };
    for (const Case& c : cases) {
        TerminalGeometry terminal;
        terminal.columns = c.columns;
        terminal.rows = c.rows;
        terminal.width = c.width;
        terminal.height = c.height;
        const PixelLayout layout =
            FitPixelPicture(terminal, AspectMode::Crt, c.scaling, MostPictureWidth, MostPictureHeight, 0);
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        EXPECT_EQ(layout.width, c.picture_width);
        EXPECT_EQ(layout.height, c.picture_height);
        const long left = long(layout.column) * layout.cell_width + layout.offset_x;
        const long area = long(layout.cell_width) * c.columns;
        if (layout.shown_columns == 0) {
            EXPECT_LE(std::abs(area - layout.width - 2 * left), 1) << "centred";
        }
    }
}

}  // namespace
