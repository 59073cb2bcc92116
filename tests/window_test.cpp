// The window backend in a real X server: where pixels land, letterboxing, the keyboard.
#include "platform/display_backend.h"
#include "platform/services/display.h"
#include "platform/services/key_queue.h"
#include "platform/services/program_end.h"
#include "platform/services/graph.h"
#include "platform/services/keyboard.h"
#include "platform/services/palette.h"
#include "platform/window/x11.h"
#include "support/crt_fixture.h"
#include "support/xserver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

namespace {

struct LitPixel {
    int16_t x, y;
    uint8_t colour;
};

// Corners, edges and a few inner pixels, in many of the palette's colours.
const LitPixel KnownPixels[] = {
    {0, 0, 15}, {639, 349, 7}, {320, 175, 8}, {2, 0, 1}, {100, 200, 4}, {637, 2, 14},
    {10, 347, 9}, {5, 5, 2}, {600, 300, 12}, {321, 100, 13},
};

// Page pixel (x, y) covers this part of a picture placed at (left, top), `width` x `height`.
struct Block {
    int left, top, right, bottom;  // right and bottom excluded
};

// The window pixels that show page pixel (x, y): those whose own position, scaled down to the
// page and rounded down, is (x, y), as in every recording.
Block BlockOf(int x, int y, int left, int top, int width, int height)
{
    const auto first = [](int source, int pixels, int page_pixels) {
        return (source * pixels + page_pixels - 1) / page_pixels;
    };
    return {left + first(x, width, 640), top + first(y, height, 350), left + first(x + 1, width, 640),
            top + first(y + 1, height, 350)};
}

// Where sharp scaling puts page pixel (x, y): from the window pixel its top left corner falls in,
// the first and last rows and columns blended where it covers them in part.
Block SharpBlockOf(int x, int y, int left, int top, int width, int height)
{
    return {left + x * width / 640, top + y * height / 350, left + (x + 1) * width / 640,
            top + (y + 1) * height / 350};
}

class WindowTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Server = new XServer;
        if (Server->Started())
            setenv("DISPLAY", Server->Display().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    void TearDown() override
    {
        if (OpenDisplay() != nullptr)
            CloseGraph();
    }

    void OpenWindow(const std::string& settings)
    {
        ASSERT_TRUE(Server->Started()) << "Xvfb did not start";
        directory_.Write("EGAVGA.BGI", "spincloud-driver 1\ndisplay = window\ntiming = free\n" + settings);
        int16_t driver = VGA, mode = VGAMed;
        InitGraph(driver, mode, directory_.Path().c_str());
        ASSERT_NE(OpenDisplay(), nullptr);
        window_ = Server->FindWindow("spincloud");
        ASSERT_FALSE(window_.empty());
    }

    void ShowKnownPixels()
    {
        SetActivePage(0);
        ClearDevice();
        for (const LitPixel& pixel : KnownPixels)
            PutPixel(pixel.x, pixel.y, pixel.colour);
        SetVisualPage(0);
    }

    // Takes screenshots, letting the window handle its events between them, until one passes.
    bool Eventually(const std::function<bool(const Screenshot&)>& passes, Screenshot& shot)
    {
        for (int attempt = 0; attempt < 60; ++attempt) {
            PollDisplay();
            if (TakeScreenshot(*Server, window_, shot) && passes(shot))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The known pixels, and nothing else lit, in a picture placed at (left, top).
    static std::string Misplaced(const Screenshot& shot, int left, int top, int width, int height)
    {
        long lit_area = 0;
        for (const LitPixel& pixel : KnownPixels) {
            const Block block = BlockOf(pixel.x, pixel.y, left, top, width, height);
            lit_area += static_cast<long>(block.right - block.left) * (block.bottom - block.top);
            for (int y = block.top; y < block.bottom; ++y)
                for (int x = block.left; x < block.right; ++x)
                    if (shot.At(x, y) != StandardPalette[pixel.colour])
                        return "pixel (" + std::to_string(pixel.x) + ", " + std::to_string(pixel.y) + ") at window (" +
                               std::to_string(x) + ", " + std::to_string(y) + ")";
        }
        const long lit = std::count_if(shot.pixels.begin(), shot.pixels.end(), [](uint32_t p) { return p != 0; });
        return lit == lit_area ? "" : "lit " + std::to_string(lit) + " window pixels, expected " + std::to_string(lit_area);
    }

    struct Placement {
        int window_width, window_height;
        int left, top, width, height;  // of the picture in the window
    };

    // Waits for the window to take that size and show the known pixels in that picture;
    // otherwise says what it shows instead.
    testing::AssertionResult ShowsKnownPixels(const Placement& p)
    {
        Screenshot shot;
        std::string problem = "no screenshot";
        const bool shown = Eventually(
            [&](const Screenshot& s) {
                problem = s.width != p.window_width || s.height != p.window_height
                              ? "window is " + std::to_string(s.width) + "x" + std::to_string(s.height)
                              : Misplaced(s, p.left, p.top, p.width, p.height);
                return problem.empty();
            },
            shot);
        return shown ? testing::AssertionSuccess() : testing::AssertionFailure() << problem;
    }

    static XServer* Server;
    TemporaryDirectory directory_;
    std::string window_;
};

XServer* WindowTest::Server = nullptr;

struct PlacementCase {
    const char* settings;
    int width, height;
};

TEST_F(WindowTest, KnownPixelsLandWhereScaleAndAspectPutThem)
{
    const PlacementCase cases[] = {
        {"aspect = crt\nscale = 1\nscaling = nearest\n", 640, 480},
        {"aspect = square\nscale = 1\nscaling = nearest\n", 640, 350},
        {"aspect = square\nscale = 2\n", 1280, 700},       // whole factors: sharp is nearest
        {"aspect = crt\nscaling = nearest\n", 1280, 960},  // the default size, which fits this 1920x1200 screen
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.settings);
        OpenWindow(c.settings);
        ShowKnownPixels();
        EXPECT_TRUE(ShowsKnownPixels({c.width, c.height, 0, 0, c.width, c.height}));
        CloseGraph();
    }
}

// Sums a lit page pixel's window pixels, each by its brightness over the pixel's own colour.
double WeightAround(const Screenshot& shot, const LitPixel& pixel, int width, int height)
{
    const auto channels = [](uint32_t c) { return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF); };
    const Block block = SharpBlockOf(pixel.x, pixel.y, 0, 0, width, height);
    double sum = 0;
    for (int y = std::max(0, block.top - 1); y <= std::min(height - 1, block.bottom); ++y)
        for (int x = std::max(0, block.left - 1); x <= std::min(width - 1, block.right); ++x)
            sum += channels(shot.At(x, y));
    return sum / channels(StandardPalette[pixel.colour]);
}

// Sharp scaling at the default 1280x960: a page row is 2.74 window rows, yet every point has
// the same weight, also after the window drew only what changed; blends only beside points.
TEST_F(WindowTest, SharpScalingGivesEveryPointTheSameWeight)
{
    OpenWindow("scaling = sharp\n");
    SetActivePage(0);
    ClearDevice();
    for (const LitPixel& pixel : KnownPixels)
        PutPixel(static_cast<int16_t>(pixel.x == 639 ? 638 : pixel.x + 1), static_cast<int16_t>(pixel.y / 2), 15);
    SetVisualPage(0);
    ShowKnownPixels();
    const double area = 2.0 * 960 / 350;
    std::string problem;
    Screenshot shot;
    const bool even = Eventually(
        [&](const Screenshot& s) {
            if (s.width != 1280 || s.height != 960)
                return false;
            for (const LitPixel& pixel : KnownPixels) {
                const double weight = WeightAround(s, pixel, 1280, 960);
                if (std::abs(weight - area) > area * 0.02) {
                    problem = "pixel (" + std::to_string(pixel.x) + ", " + std::to_string(pixel.y) + ") weighs " +
                              std::to_string(weight) + " window pixels, not " + std::to_string(area);
                    return false;
                }
            }
            return true;
        },
        shot);
    ASSERT_TRUE(even) << problem;
    const std::set<uint32_t> palette(std::begin(StandardPalette), std::end(StandardPalette));
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            if (palette.count(shot.At(x, y)) != 0)
                continue;
            const bool beside_a_point =
                std::any_of(std::begin(KnownPixels), std::end(KnownPixels), [&](const LitPixel& p) {
                    const Block block = SharpBlockOf(p.x, p.y, 0, 0, 1280, 960);
                    return x >= block.left && x < block.right && (y == block.top || y == block.bottom);
                });
            ASSERT_TRUE(beside_a_point) << "a blend at (" << x << ", " << y << ")";
        }
}

struct ModeLineCase {
    unsigned long dot_clock;
    unsigned htotal, vtotal;
    bool interlaced, double_scanned;
    double hz;
};

// Xvfb's one mode has no clock, so the monitors' rates are checked from their mode lines here.
TEST(WindowModeLine, GivesTheRateExactly)
{
    const ModeLineCase cases[] = {
        {148500000, 2200, 1125, false, false, 60},                     // 1920x1080 at 60 Hz
        {148352000, 2200, 1125, false, false, 148352000.0 / 2475000},  // the same at 59.94 Hz
        {74250000, 2200, 1125, true, false, 60},                       // 1080i
        {25175000, 800, 449, false, false, 25175000.0 / 359200},       // the VGA's own 640x350
        {25175000, 800, 449, false, true, 25175000.0 / 718400},
        {0, 2200, 1125, false, false, 0},
        {148500000, 0, 1125, false, false, 0},
        {148500000, 2200, 0, false, false, 0},
    };
    for (const ModeLineCase& c : cases)
        EXPECT_DOUBLE_EQ(ModeLineRefreshHz(c.dot_clock, c.htotal, c.vtotal, c.interlaced, c.double_scanned), c.hz)
            << c.dot_clock << " / (" << c.htotal << " x " << c.vtotal << ")";
}

struct LetterboxCase {
    const char* settings;
    int window_width, window_height;
    int left, top, width, height;  // of the picture
};

TEST_F(WindowTest, AResizedWindowLetterboxesThePictureUndistorted)
{
    const LetterboxCase cases[] = {
        {"aspect = crt\nscale = 1\nscaling = nearest\n", 1000, 500, 167, 0, 666, 500},
        {"aspect = crt\nscale = 1\ninteger_scaling = on\n", 1000, 800, 33, 50, 933, 700},
        {"aspect = crt\nscale = 1\nscaling = integer\n", 1000, 800, 33, 50, 933, 700},
        {"aspect = square\nscale = 1\nscaling = nearest\n", 1000, 1000, 0, 227, 1000, 546},
    };
    for (const LetterboxCase& c : cases) {
        SCOPED_TRACE(c.settings);
        OpenWindow(c.settings);
        ShowKnownPixels();
        Server->Client({"xdotool", "windowmove", window_, "0", "0"});
        Server->Client({"xdotool", "windowsize", window_, std::to_string(c.window_width), std::to_string(c.window_height)});
        EXPECT_TRUE(ShowsKnownPixels({c.window_width, c.window_height, c.left, c.top, c.width, c.height}));
        CloseGraph();
    }
}

// scaling = crt in a window of 1440x1080 (1080p's 4:3): the scaler's exact bytes for the fixture
// page, also when the window drew only what changed from the page before; at 1280x960 (2.74
// rows a line) the picture is sharp.
TEST_F(WindowTest, CrtScalingShowsTheMonitorsPictureExactly)
{
    OpenWindow("scale = 1\nscaling = crt\n");
    Server->Client({"xdotool", "windowmove", window_, "0", "0"});
    Server->Client({"xdotool", "windowsize", window_, "1440", "1080"});
    const std::vector<uint8_t> fixture = CrtFixturePage();
    const auto show = [](const std::vector<uint8_t>& page) {
        SetActivePage(0);
        ClearDevice();
        for (int i = 0; i < PageSize; ++i)
            if (page[static_cast<size_t>(i)] != 0)
                PutPixel(static_cast<int16_t>(i % PageWidth), static_cast<int16_t>(i / PageWidth), page[static_cast<size_t>(i)]);
        SetVisualPage(0);
    };
    std::vector<uint8_t> before(PageSize, 0);
    for (int i = 7; i < PageSize; i += 53)
        before[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 16);
    const uint64_t expected = CrtFixtureSums[1].sum;
    ASSERT_EQ(CrtFixtureSums[1].width, 1440);
    for (const bool changes_only : {false, true}) {
        SCOPED_TRACE(changes_only ? "after another page" : "painted whole");
        if (changes_only)
            show(before);
        show(fixture);
        uint64_t shown = 0;
        Screenshot shot;
        EXPECT_TRUE(Eventually(
            [&](const Screenshot& s) {
                shown = s.width == 1440 && s.height == 1080 ? CrtPictureSum(s.pixels.data(), 1440, 1080, 1440) : 0;
                return shown == expected;
            },
            shot))
            << "the window's picture sums to " << shown << ", not " << expected;
    }
    Server->Client({"xdotool", "windowsize", window_, "1280", "960"});
    Screenshot shot;
    EXPECT_TRUE(Eventually(
        [](const Screenshot& s) {
            // The white corner pixel covers 2x2 window pixels whole; crt would give a scanline's
            // edge there, tinted by the grille.
            return s.width == 1280 && s.height == 960 && s.At(0, 0) == 0xFFFFFF && s.At(1, 1) == 0xFFFFFF &&
                   s.At(1279, 0) == 0xFFFFFF;
        },
        shot))
        << "at 1280x960 crt is shown sharp";
}

// A window smaller than the page (a screensaver's preview): page pixels share window pixels, and
// every lit one keeps its window pixel, the brightest winning, also when a neighbour goes dark.
TEST_F(WindowTest, AWindowSmallerThanThePageKeepsEveryLitPoint)
{
    OpenWindow("scale = 1\nscaling = nearest\n");
    Server->Client({"xdotool", "windowsize", window_, "200", "150"});
    const auto show = [](uint8_t neighbour) {
        SetActivePage(0);
        ClearDevice();
        PutPixel(10, 10, 15);         // window pixel (3, 4), shared with
        PutPixel(11, 10, neighbour);  // this one
        PutPixel(600, 300, 8);        // window pixel (187, 128), alone
        SetVisualPage(0);
    };
    for (const uint8_t neighbour : {8, 0, 7}) {
        SCOPED_TRACE(static_cast<int>(neighbour));
        show(neighbour);
        Screenshot shot;
        EXPECT_TRUE(Eventually(
            [&](const Screenshot& s) {
                return s.width == 200 && s.height == 150 && s.At(3, 4) == 0xFFFFFF && s.At(187, 128) == 0x555555;
            },
            shot))
            << std::hex << (shot.width == 200 ? shot.At(3, 4) : 0);
        show(neighbour);  // again, now drawn over the last picture
        EXPECT_TRUE(Eventually([&](const Screenshot& s) { return s.width == 200 && s.At(3, 4) == 0xFFFFFF; }, shot));
    }
}

TEST_F(WindowTest, KeysGiveThePcKeyboardCharacters)
{
    OpenWindow("scale = 1\n");
    ShowKnownPixels();
    Server->Client({"xdotool", "windowfocus", "--sync", window_});
    const std::vector<std::pair<std::string, std::vector<unsigned char>>> keys = {
        {"a", {'a'}},         {"shift+b", {'B'}},   {"Return", {13}},      {"Escape", {27}},
        {"BackSpace", {8}},   {"Tab", {9}},         {"ctrl+a", {1}},       {"ctrl+z", {26}},
        {"Up", {0, 72}},      {"Down", {0, 80}},    {"Left", {0, 75}},     {"Right", {0, 77}},
        {"Home", {0, 71}},    {"End", {0, 79}},     {"Prior", {0, 73}},    {"Next", {0, 81}},
        {"Insert", {0, 82}},  {"Delete", {0, 83}},  {"F2", {0, 60}},       {"F10", {0, 68}},
        {"F12", {0, 134}},    {"alt+x", {0, 45}},    {"alt+q", {0, 16}},
        {"space", {' '}},     {"7", {'7'}},
        {"F1", {}},           {"8", {'8'}},  // F1 is the help's, never the demo's; the next key hides it
    };
    std::vector<std::string> args = {"xdotool", "key", "--delay", "15"};
    std::vector<int> expected;
    for (const auto& [name, characters] : keys) {
        args.push_back(name);
        expected.insert(expected.end(), characters.begin(), characters.end());
    }
    Server->Client(args);
    std::vector<int> read;
    for (int waited = 0; waited < 3000 && read.size() < expected.size(); waited += 5) {
        while (KeyPressed())
            read.push_back(ReadKey());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_THAT(read, testing::ElementsAreArray(expected));
}

}  // namespace
