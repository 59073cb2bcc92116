// The real spincloud in a window of a private X server, driven as a user would.
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Compared with the whole of standard output, newline included.
const std::string GraphicsError = "BGI Error: Graphics not initialized (use InitGraph)\n";

// Fixture that gives each test its own X server and driver folder. Tests find the program's window
// by name, send it keys through xdotool, and judge it by screenshots, exit code and output.
class WindowProgramTest : public testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test's body, so the tests can use the
    // server without checking it again.
    void SetUp() override { ASSERT_TRUE(server_.Started()) << "Xvfb did not start"; }

    // Starts the program without waiting for its window; tests call FindWindow before they send
    // keys or signals. The settings follow `display = window` in the driver file.
    std::unique_ptr<Child> Start(const std::string& settings, std::vector<std::string> environment = {})
    {
        ProcessRun run = DemoRun(SPINCLOUD_PROGRAM, directory_, "display = window\n" + settings);
        run.environment = {"DISPLAY=" + server_.Display()};
        // The caller's entries go after the server's DISPLAY, because
        // WithoutADisplayServerTheGraphicsFail relies on its own DISPLAY entry taking effect over
        // the first.
        run.environment.insert(run.environment.end(), environment.begin(), environment.end());
        run.timeout_ms = 20000;
        return std::make_unique<Child>(run);
    }

    // Waits for the program, which should end within a second with this exit code and output.
    static void ExpectEndWithinASecond(Child& child, int exit_code, const std::string& out)
    {
        // The clock starts at this call, not at the key or signal, so call it straight after the
        // action that ends the program. The second is checked once Wait returns; it does not cut
        // the wait short.
        const auto start = Clock::now();
        const ProcessResult result = child.Wait();
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);
        EXPECT_EQ(result.exit_code, exit_code);
        EXPECT_EQ(result.out, out);
    }

    // Both members outlive the Child a test holds in a local variable, so the program loses
    // neither its server nor its folder while it runs.
    XServer server_;
    TemporaryDirectory directory_;
};

TEST_F(WindowProgramTest, DrawsAMovingCloudAndEndsOnEscape)
{
    // Nearest scaling keeps every pixel one of the drawn colours; sharp scaling would blend greys
    // and break the colour check below.
    auto program = Start("scaling = nearest\n");
    const std::string window = server_.FindWindow("spincloud");
    ASSERT_FALSE(window.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Screenshot first, second;
    ASSERT_TRUE(TakeScreenshot(server_, window, first));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(TakeScreenshot(server_, window, second));
    EXPECT_NE(first.pixels, second.pixels) << "the cloud moves";

    const std::set<uint32_t> drawn_colours = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
    std::set<uint32_t> seen(second.pixels.begin(), second.pixels.end());
    for (uint32_t colour : seen)
        EXPECT_TRUE(drawn_colours.count(colour)) << std::hex << colour;
    // The set may hold up to four colours: black and three greys. Three are enough, since one
    // moment of the cloud need not show every band.
    EXPECT_GE(seen.size(), 3u) << "black and at least two depth bands";

    // Keys go to the window that has the focus, and without a window manager nothing else here
    // hands it over.
    server_.Client({"xdotool", "windowfocus", "--sync", window});
    server_.Client({"xdotool", "key", "Escape"});
    ExpectEndWithinASecond(*program, 0, "");
}

// The most memory the process has held, in MB (the kernel's high-water mark of its resident set).
long PeakMegabytes(int pid)
{
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6) / 1024;
}

// Resized far beyond its screen (32767x32767, as X allows a window to be), the window keeps the
// demo running in hardly more memory than at 640x480: the picture at most as large as the screen,
// in the middle of the window, black around it; back at a usual size it is drawn whole again,
// and Escape ends it.
TEST_F(WindowProgramTest, AWindowLargerThanItsScreenIsDrawnAtTheScreensSize)
{
    auto program = Start("scale = 1\n");
    const std::string window = server_.FindWindow("spincloud");
    ASSERT_FALSE(window.empty());
    Screenshot shot;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (TakeScreenshot(server_, window, shot) && std::count(shot.pixels.begin(), shot.pixels.end(), 0u) <
                                                         static_cast<long>(shot.pixels.size()) - 300)
            break;
        std::this_thread::sleep_for(100ms);
    }
    const long usual_peak = PeakMegabytes(program->Pid());
    // The window's middle on the middle of the 1920x1200 screen.
    server_.Client({"xdotool", "windowsize", window, "32767", "32767"});
    server_.Client({"xdotool", "windowmove", "--", window, std::to_string(960 - 32767 / 2),
                    std::to_string(600 - 32767 / 2)});
    long lit = 0, lit_beside = 0;
    for (int attempt = 0; attempt < 100 && lit < 300; ++attempt) {
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(TakeScreenshot(server_, "root", shot));
        lit = lit_beside = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                const bool beside = x < 160 || x >= 1760;  // the 4:3 picture is 1600x1200 on this screen
                (beside ? lit_beside : lit) += shot.At(x, y) != 0;
            }
    }
    EXPECT_GT(lit, 300) << "no cloud in the middle of the window";
    EXPECT_EQ(lit_beside, 0);
    ASSERT_TRUE(program->Running());
    EXPECT_LT(PeakMegabytes(program->Pid()), usual_peak + 64) << "at 640x480: " << usual_peak << " MB";

    server_.Client({"xdotool", "windowsize", window, "640", "480", "windowmove", window, "0", "0"});
    long lit_in_window = 0;
    for (int attempt = 0; attempt < 100 && lit_in_window < 300; ++attempt) {
        std::this_thread::sleep_for(100ms);
        if (TakeScreenshot(server_, window, shot) && shot.width == 640 && shot.height == 480)
            lit_in_window = static_cast<long>(shot.pixels.size()) -
                            static_cast<long>(std::count(shot.pixels.begin(), shot.pixels.end(), 0u));
    }
    EXPECT_GT(lit_in_window, 300) << "not drawn again at 640x480";
    server_.Client({"xdotool", "windowfocus", "--sync", window});
    server_.Client({"xdotool", "key", "Escape"});
    ExpectEndWithinASecond(*program, 0, "");
}

TEST_F(WindowProgramTest, ClosingTheWindowEndsLikeEscape)
{
    ASSERT_TRUE(server_.StartWindowManager()) << "openbox did not come up";
    auto program = Start("");
    ASSERT_FALSE(server_.FindWindow("spincloud").empty());
    // The window manager closes the window once it has taken it on, which a busy machine delays.
    int not_closed = 1;
    for (const auto deadline = std::chrono::steady_clock::now() + 60s;
         not_closed != 0 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(100ms);
        server_.Client({"wmctrl", "-c", "spincloud"}, &not_closed);
    }
    ASSERT_EQ(not_closed, 0) << "the window manager never had the window";
    ExpectEndWithinASecond(*program, 0, "");
}

// One way to toggle full screen: the key pressed, and whether a window manager is there to carry
// it out.
struct FullScreenCase {
    bool window_manager;
    const char* key;
};

// The default 1280x960 window fills the 1920x1200 screen, its 4:3 picture 1600x1200 from
// column 160, then comes back; a window manager does it when there is one, the window itself
// when there is none.
TEST_F(WindowProgramTest, AltEnterAndF11ToggleFullScreen)
{
    const FullScreenCase cases[] = {{true, "alt+Return"}, {true, "F11"}, {false, "alt+Return"}, {false, "F11"}};
    for (const FullScreenCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.window_manager ? " with a window manager" : " without one"));
        XServer server;
        ASSERT_TRUE(server.Started());
        if (c.window_manager) {
            ASSERT_TRUE(server.StartWindowManager()) << "openbox did not come up";
        }
        ProcessRun run = DemoRun(SPINCLOUD_PROGRAM, directory_, "display = window\n");
        run.environment = {"DISPLAY=" + server.Display()};
        run.timeout_ms = 180000;
        Child program(run);
        const std::string window = server.FindWindow("spincloud");
        ASSERT_FALSE(window.empty());
        server.Client({"xdotool", "windowfocus", "--sync", window});
        // A window manager may show the resized window before the program has drawn it anew.
        const auto lit_beside_the_picture = [](const Screenshot& shot) {
            long lit = 0;
            for (int y = 0; y < shot.height; ++y)
                for (int x = 0; x < shot.width; ++x)
                    lit += (x < 160 || x >= 1760) && shot.At(x, y) != 0;
            return lit;
        };
        const auto lit_in_the_picture = [](const Screenshot& shot) {
            long lit = 0;
            for (int y = 0; y < shot.height; ++y)
                for (int x = 160; x < 1760 && x < shot.width; ++x)
                    lit += shot.At(x, y) != 0;
            return lit;
        };
        // A sanitized program on a busy machine may take many seconds to map its window or draw
        // it anew; full screen, the picture is waited for too, not just the black of a new size.
        const auto becomes = [&](int width, int height, bool letterboxed) {
            Screenshot shot;
            for (const auto deadline = std::chrono::steady_clock::now() + 60s;
                 std::chrono::steady_clock::now() < deadline;) {
                if (TakeScreenshot(server, window, shot) && shot.width == width && shot.height == height &&
                    (!letterboxed || (lit_beside_the_picture(shot) == 0 && lit_in_the_picture(shot) > 1000)))
                    return shot;
                std::this_thread::sleep_for(50ms);
            }
            ADD_FAILURE() << "the window is " << shot.width << "x" << shot.height << " (" << lit_in_the_picture(shot)
                          << " pixels lit in the picture), not " << width << "x" << height
                          << (letterboxed ? " with the picture drawn" : "");
            return shot;
        };
        becomes(1280, 960, false);
        server.Client({"xdotool", "key", c.key});
        std::this_thread::sleep_for(200ms);
        const Screenshot full = becomes(1920, 1200, true);
        EXPECT_EQ(lit_beside_the_picture(full), 0) << "the bars beside the picture stay black";
        EXPECT_GT(lit_in_the_picture(full), 1000);
        const std::string geometry = server.Client({"xdotool", "getwindowgeometry", window});
        EXPECT_NE(geometry.find("1920x1200"), std::string::npos) << geometry;
        server.Client({"xdotool", "key", c.key});
        const Screenshot back = becomes(1280, 960, false);
        long lit = 0;
        for (uint32_t pixel : back.pixels)
            lit += pixel != 0;
        EXPECT_GT(lit, 1000) << "the picture is drawn again";
        server.Client({"xdotool", "key", "Escape"});
        EXPECT_EQ(program.Wait().exit_code, 0);
    }
}

TEST(WindowProgramOptions, FullscreenStartsFullScreenAndF11LeavesIt)
{
    for (const bool window_manager : {true, false}) {
        SCOPED_TRACE(window_manager ? "with a window manager" : "without one");
        XServer server;
        ASSERT_TRUE(server.Started());
        if (window_manager) {
            ASSERT_TRUE(server.StartWindowManager()) << "openbox did not come up";
        }
        TemporaryDirectory directory;
        ProcessRun run = DemoRun(SPINCLOUD_PROGRAM, directory, "display = window\n");
        run.args.push_back("--fullscreen");
        run.environment = {"DISPLAY=" + server.Display()};
        run.timeout_ms = 20000;
        Child program(run);
        const std::string window = server.FindWindow("spincloud");
        ASSERT_FALSE(window.empty());
        const auto becomes = [&](int width, int height) {
            Screenshot shot;
            for (int attempt = 0; attempt < 60; ++attempt) {
                if (TakeScreenshot(server, window, shot) && shot.width == width && shot.height == height)
                    return true;
                std::this_thread::sleep_for(50ms);
            }
            ADD_FAILURE() << "the window is " << shot.width << "x" << shot.height << ", not " << width << "x" << height;
            return false;
        };
        EXPECT_TRUE(becomes(1920, 1200)) << "full-screen from the start";
        server.Client({"xdotool", "windowfocus", "--sync", window});
        server.Client({"xdotool", "key", "F11"});
        EXPECT_TRUE(becomes(1280, 960)) << "and back to the window's size";
        server.Client({"xdotool", "key", "Escape"});
        EXPECT_EQ(program.Wait().exit_code, 0);
    }
}

TEST_F(WindowProgramTest, CtrlPauseIsCtrlBreak)
{
    auto program = Start("");
    const std::string window = server_.FindWindow("spincloud");
    ASSERT_FALSE(window.empty());
    server_.Client({"xdotool", "windowfocus", "--sync", window});
    server_.Client({"xdotool", "key", "ctrl+Pause"});
    // Standard output must hold "^C" and a newline and nothing else.
    ExpectEndWithinASecond(*program, 255, "^C\n");
    // Looks once with no waiting time, since the program has already ended.
    EXPECT_TRUE(server_.FindWindow("spincloud", 0).empty()) << "the window is gone";
}

TEST_F(WindowProgramTest, SigintFromTheTerminalIsCtrlBreak)
{
    auto program = Start("");
    // The window must be up before the signal goes out: a SIGINT that came before the program
    // handled it would kill it, with no "^C" and no 255.
    ASSERT_FALSE(server_.FindWindow("spincloud").empty());
    kill(program->Pid(), SIGINT);
    ExpectEndWithinASecond(*program, 255, "^C\n");
}

TEST_F(WindowProgramTest, WithoutADisplayServerTheGraphicsFail)
{
    // Two ways to have no X server: the variable without a value, and a display number nobody
    // serves. WAYLAND_DISPLAY has no value in either round, so Wayland cannot step in.
    for (const char* display : {"DISPLAY", "DISPLAY=:999"}) {
        auto program = Start("", {display, "WAYLAND_DISPLAY"});
        const ProcessResult result = program->Wait();
        EXPECT_EQ(result.exit_code, 1) << display;
        EXPECT_EQ(result.out, GraphicsError) << display;
        // The reason goes to standard error, after the name of the driver file, while standard
        // output holds only the BGI message.
        EXPECT_NE(result.err.find("spincloud: bgi/EGAVGA.BGI: "), std::string::npos) << result.err;
    }
}

// On a 1366x768 laptop the first window is the largest of its aspect that fits, at most
// 1280x960, whatever the scaling; integer scaling keeps whole multiples. Seen in a screenshot:
// the window's size, and the picture filling it.
TEST(WindowProgramFirstSize, TheLargestThatFitsTheScreen)
{
    struct Case {
        const char* settings;
        int width, height;
    };
    const Case cases[] = {
        {"", 1024, 768},
        {"scaling = nearest\n", 1024, 768},
        {"aspect = square\n", 1280, 700},
        {"scaling = integer\n", 640, 480},
        {"aspect = square\nscaling = integer\n", 1280, 700},
        {"scale = 1\n", 640, 480},
    };
    XServer server(1, "1366x768");
    ASSERT_TRUE(server.Started());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        TemporaryDirectory directory;
        ProcessRun run = DemoRun(SPINCLOUD_PROGRAM, directory, std::string("display = window\n") + c.settings);
        run.environment = {"DISPLAY=" + server.Display()};
        run.timeout_ms = 20000;
        Child program(run);
        const std::string window = server.FindWindow("spincloud");
        ASSERT_FALSE(window.empty());
        Screenshot shot;
        long lit_right = 0, lit_bottom = 0;
        for (int attempt = 0; attempt < 20 && (lit_right == 0 || lit_bottom == 0); ++attempt) {
            std::this_thread::sleep_for(200ms);
            if (!TakeScreenshot(server, window, shot))
                continue;
            for (int y = 0; y < shot.height; ++y)
                for (int x = 0; x < shot.width; ++x)
                    if (shot.At(x, y) != 0) {
                        lit_right = std::max<long>(lit_right, x);
                        lit_bottom = std::max<long>(lit_bottom, y);
                    }
        }
        EXPECT_EQ(shot.width, c.width);
        EXPECT_EQ(shot.height, c.height);
        EXPECT_GT(lit_right, shot.width / 2) << "the cloud drawn across the window";
        EXPECT_GT(lit_bottom, shot.height / 2);
        server.Client({"xdotool", "windowfocus", "--sync", window, "key", "Escape"});
        EXPECT_EQ(program.Wait().exit_code, 0);
        for (int i = 0; i < 50 && !server.Client({"xdotool", "search", "--name", "^spincloud"}).empty(); ++i)
            std::this_thread::sleep_for(100ms);
    }
}

// SDL is loaded when a window opens: not by --version, the capture tool or a run without a
// window, which take only what they link (the dynamic loader's own account, LD_DEBUG=libs).
TEST_F(WindowProgramTest, OnlyAWindowLoadsSdl)
{
    const auto loads_sdl = [](const std::string& loaded) { return loaded.find("libSDL2-2.0.so") != std::string::npos; };
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{SPINCLOUD_PROGRAM, "--version"},
          std::vector<std::string>{SPINCLOUD_CAPTURE, "--seed", "1", "--frames", "3", "--out", "-"}}) {
        ProcessRun run;
        run.args = args;
        run.environment = {"LD_DEBUG=libs"};
        const ProcessResult result = RunProcess(run);
        ASSERT_NE(result.err.find("calling init"), std::string::npos) << "LD_DEBUG gave no account";
        EXPECT_FALSE(loads_sdl(result.err)) << args[0];
    }
    auto program = Start("", {"LD_DEBUG=libs"});
    const std::string window = server_.FindWindow("spincloud");
    ASSERT_FALSE(window.empty());
    server_.Client({"xdotool", "windowfocus", "--sync", window});
    server_.Client({"xdotool", "key", "Escape"});
    const ProcessResult result = program->Wait();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(loads_sdl(result.err)) << "the window opened without SDL";
}

// Without SDL the window is one line saying what to install, and the graphics error.
TEST_F(WindowProgramTest, WithoutSdlTheWindowSaysWhatToInstall)
{
    // Where the loader finds SDL, hidden below by /dev/null in a mount namespace of its own.
    ProcessRun find;
    find.args = {"sh", "-c", "ldconfig -p | sed -n 's/^.*libSDL2-2.0.so.0 .*=> //p' | head -n1"};
    const ProcessResult where = RunProcess(find);
    std::string library = where.out.substr(0, where.out.find('\n'));
    if (library.empty())
        GTEST_SKIP() << "SDL 2 is not installed";
    library = std::filesystem::canonical(library).string();
    ProcessRun run = DemoRun(SPINCLOUD_PROGRAM, directory_, "display = window\n");
    run.args.insert(run.args.begin(), {"unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                                       "mount --bind /dev/null \"$0\" && exec \"$@\"", library});
    run.environment = {"DISPLAY=" + server_.Display()};
    const ProcessResult result = RunProcess(run);
    if (result.err.find("unshare") != std::string::npos || result.err.find("mount") != std::string::npos)
        GTEST_SKIP() << "no mount namespace of our own here: " << result.err;
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, GraphicsError);
    EXPECT_NE(result.err.find("the window needs SDL 2 (libSDL2-2.0.so.0): install it (Debian: libsdl2-2.0-0)"),
              std::string::npos)
        << result.err;
}

}  // namespace
