// The real spincloud on Wayland: SDL's Wayland driver in Debian's weston, seen through the
// compositor's own screenshots, driven through weston's keyboard.
#include "support/weston.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int OutputWidth = 1280, OutputHeight = 1024;
const std::string NoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";
constexpr int Bar = (OutputHeight - OutputWidth * 3 / 4) / 2;  // above and below the 4:3 picture

struct WaylandCase {
    const char* what;
    std::string environment;  // added to the client's
    std::string settings;
    bool through_a_texture;  // SDL gives the window no surface: the program's own texture
    const char* full_screen_key;
};

// Weston draws its pointer into the screenshots: where it starts, in the top left corner, until
// it has seen the test move it to the bottom right one.
bool UnderThePointer(int x, int y)
{
    return (x < 32 && y < 32) || (x >= OutputWidth - 48 && y >= OutputHeight - 48);
}

struct PictureCheck {
    long lit_in_bars = 0, lit_in_picture = 0;
    std::set<uint32_t> colours;
};

PictureCheck Check(const Screenshot& shot)
{
    PictureCheck check;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            if (UnderThePointer(x, y))
                continue;
            const uint32_t pixel = shot.At(x, y);
            if (y < Bar || y >= OutputHeight - Bar)
                check.lit_in_bars += pixel != 0;
            else
                check.lit_in_picture += pixel != 0;
            check.colours.insert(pixel);
        }
    return check;
}

// Full-screen (F11, Alt+Enter) on weston's one output: the 4:3 picture 1280x960 between black bars, every
// lit point in the greys (blended greys too with sharp scaling); Escape ends it with 0, and the
// statistics give the rate the output's refresh makes with timing = vsync (weston's 60.000 Hz).
TEST(WaylandProgramTest, DrawsFullScreenInTheGreysAndEndsOnEscape)
{
    const WaylandCase cases[] = {
        {"buffers of its own in shared memory, sharp scaling", "", "", false, "F11"},
        {"a texture of its own, nearest scaling", "SDL_FRAMEBUFFER_ACCELERATION=0", "scaling = nearest\n", true,
         "alt+Return"},
    };
    for (const WaylandCase& c : cases) {
        SCOPED_TRACE(c.what);
        Weston weston;
        ASSERT_TRUE(weston.Started()) << "weston did not start in Xvfb";
        weston.X().Client({"xdotool", "mousemove", std::to_string(OutputWidth - 1), std::to_string(OutputHeight - 1)});
        TemporaryDirectory directory;
        ProcessRun run = DemoRun(SPINCLOUD_PROGRAM, directory,
                                 "display = window\nscale = 1\nstats = on\ntiming = vsync\n" + c.settings);
        run.environment = weston.ClientEnvironment();
        if (!c.environment.empty())
            run.environment.push_back(c.environment);
        // SDL's Wayland driver keeps allocations of the libraries it loads (libdecor's plugin,
        // fontconfig, Mesa's GL) past their unload, which a sanitized build would report as leaks
        // of unknown modules: leaks are looked for in the demo's other runs.
        run.environment.push_back(NoLeakCheck);
        run.timeout_ms = 30000;
        Child program(run);

        Screenshot shot;
        PictureCheck check;
        const auto shows = [&](const std::function<bool()>& passes) {
            for (int attempt = 0; attempt < 150; ++attempt) {
                weston.X().Client({"xdotool", "mousemove", std::to_string(OutputWidth - 1),
                                   std::to_string(OutputHeight - 1)});
                if (weston.TakeScreenshot(shot) && shot.width == OutputWidth && shot.height == OutputHeight) {
                    check = Check(shot);
                    if (passes())
                        return true;
                }
                std::this_thread::sleep_for(100ms);
            }
            return false;
        };
        // The window, 640x480, among the shell's panel and background: a cloud of many points.
        ASSERT_TRUE(shows([&] { return check.colours.count(0xFFFFFF) && check.colours.count(0xAAAAAA); }))
            << "no cloud on the output";
        weston.X().Client({"xdotool", "key", c.full_screen_key});
        const bool full_screen = shows([&] {
            return check.lit_in_bars == 0 && check.lit_in_picture > 1000 && check.colours.count(0x555555) &&
                   check.colours.count(0xAAAAAA) && check.colours.count(0xFFFFFF);
        });
        EXPECT_TRUE(full_screen) << "lit beside the 4:3 picture: " << check.lit_in_bars
                                 << ", lit in it: " << check.lit_in_picture;
        bool only_greys = true, blended = false;
        for (uint32_t colour : check.colours) {
            only_greys = only_greys && (colour >> 16) == (colour >> 8 & 0xFF) && (colour >> 8 & 0xFF) == (colour & 0xFF);
            blended = blended || (colour != 0 && colour != 0x555555 && colour != 0xAAAAAA && colour != 0xFFFFFF);
        }
        EXPECT_TRUE(only_greys) << "a colour that is no grey on the output";
        EXPECT_EQ(blended, !c.through_a_texture) << "blended greys only with sharp scaling";

        weston.X().Client({"xdotool", "key", "Escape"});
        const ProcessResult result = program.Wait();
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.find("drawing through a texture") != std::string::npos, c.through_a_texture) << result.err;
        double rate = 0;
        const size_t at = result.err.find(" s: ");
        ASSERT_NE(at, std::string::npos) << result.err;
        ASSERT_EQ(std::sscanf(result.err.c_str() + at, " s: %lf frames a second", &rate), 1) << result.err;
        // One frame a refresh of the 60 Hz output (n = 1), not the VGA's 70; a machine under load
        // shows fewer, never more.
        EXPECT_GT(rate, 20.0) << result.err;
        EXPECT_LT(rate, 60.5) << result.err;
    }
}

// The compositor dies under the demo, with a recording under way or none: as on X11, one line
// and exit code 1, never the quiet 0 of a normal end; the recording is finished and plays to
// its end, and nothing unfinished is left.
TEST(WaylandProgramTest, TheCompositorsDeathEndsTheDemoAsOnX11)
{
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "during Ctrl+F7" : "no recording");
        Weston weston;
        ASSERT_TRUE(weston.Started()) << "weston did not start in Xvfb";
        weston.X().Client({"xdotool", "mousemove", std::to_string(OutputWidth - 1), std::to_string(OutputHeight - 1)});
        TemporaryDirectory directory;
        ProcessRun run = DemoRun(SPINCLOUD_PROGRAM, directory, "display = window\nscale = 1\n");
        run.environment = weston.ClientEnvironment();
        run.environment.push_back(NoLeakCheck);
        run.timeout_ms = 30000;
        Child program(run);
        Screenshot shot;
        bool shown = false;
        for (int attempt = 0; attempt < 150 && !shown; ++attempt) {
            shown = weston.TakeScreenshot(shot) && Check(shot).colours.count(0xAAAAAA) > 0;
            if (!shown)
                std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(shown) << "no cloud on the output";
        if (recording) {
            // The recording has started once its temporary file is there. A busy machine may
            // map the window before the shell gives it the keyboard: a key nothing took is sent
            // again (one that was taken would have made the file long before).
            bool started = false;
            for (int press = 0; press < 2 && !started; ++press) {
                weston.X().Client({"xdotool", "key", "ctrl+F7"});
                for (int attempt = 0; attempt < 200 && !started; ++attempt) {
                    for (const std::string& name : directory.Files())
                        started = started || name.rfind(".spincloud-", 0) == 0;
                    std::this_thread::sleep_for(50ms);
                }
            }
            ASSERT_TRUE(started) << "Ctrl+F7 started no recording";
            std::this_thread::sleep_for(500ms);
        }
        weston.Kill();
        const ProcessResult result = program.Wait();
        EXPECT_EQ(result.exit_code, 1) << result.err;
        EXPECT_NE(result.err.find("spincloud: the display server went away\n"), std::string::npos) << result.err;
        std::vector<std::string> files;
        for (const std::string& name : directory.Files())
            if (name.rfind("bgi", 0) != 0)
                files.push_back(name);
        if (!recording) {
            EXPECT_TRUE(files.empty());
            continue;
        }
        ASSERT_EQ(files.size(), 1u) << "the recording and nothing unfinished";
        EXPECT_EQ(files[0].rfind("spincloud-", 0), 0u) << files[0];
        EXPECT_NE(result.err.find("recorded "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(files[0]), std::string::npos) << result.err;
        ProcessRun probe;
        probe.args = {"ffprobe", "-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames", "-of",
                      "default=noprint_wrappers=1:nokey=1", directory.Path() + "/" + files[0]};
        const ProcessResult probed = RunProcess(probe);
        EXPECT_EQ(probed.exit_code, 0) << probed.err;
        EXPECT_EQ(probed.err, "");
        EXPECT_GT(std::atol(probed.out.c_str()), 10) << probed.out;
    }
}

// The window's title bar is drawn by libdecor's cairo plugin (weston draws none for a client):
// above the picture, where a run without the plugin shows weston's background.
TEST(WaylandProgramTest, TheWindowHasATitleBar)
{
    struct Seen {
        int left = 0, top = 0, right = -1, bottom = -1;  // the window's black picture
        Screenshot shot;
    };
    // Runs the window until `shown` holds of what is seen (a picture of 640x480 and more), 15 s at most.
    const auto run_window = [](const std::vector<std::string>& environment, Seen& seen,
                               const std::function<bool(const Seen&)>& shown) {
        Weston weston;
        ASSERT_TRUE(weston.Started()) << "weston did not start in Xvfb";
        TemporaryDirectory directory;
        ProcessRun run = DemoRun(SPINCLOUD_PROGRAM, directory, "display = window\nscale = 1\n");
        run.environment = weston.ClientEnvironment();
        run.environment.insert(run.environment.end(), environment.begin(), environment.end());
        run.environment.push_back(NoLeakCheck);
        run.timeout_ms = 30000;
        Child program(run);
        for (int attempt = 0; attempt < 150; ++attempt) {
            weston.X().Client({"xdotool", "mousemove", std::to_string(OutputWidth - 1), std::to_string(OutputHeight - 1)});
            std::this_thread::sleep_for(100ms);
            if (!weston.TakeScreenshot(seen.shot) || seen.shot.width != OutputWidth || seen.shot.height != OutputHeight)
                continue;
            seen.left = OutputWidth, seen.top = OutputHeight, seen.right = seen.bottom = -1;
            for (int y = 0; y < OutputHeight; ++y)
                for (int x = 0; x < OutputWidth; ++x)
                    if (!UnderThePointer(x, y) && seen.shot.At(x, y) == 0) {
                        seen.left = std::min(seen.left, x), seen.right = std::max(seen.right, x);
                        seen.top = std::min(seen.top, y), seen.bottom = std::max(seen.bottom, y);
                    }
            if (seen.right - seen.left + 1 == 640 && seen.bottom - seen.top + 1 == 480 && shown(seen))
                break;
        }
        weston.X().Client({"xdotool", "key", "Escape"});
        EXPECT_EQ(program.Wait().exit_code, 0);
    };
    // The 20 rows above the picture, across it: the title bar's, not weston's background.
    const auto differing = [](const Seen& decorated, const Seen& plain) {
        long count = 0;
        for (int y = std::max(decorated.top - 20, 0); y < decorated.top; ++y)
            for (int x = decorated.left; x <= decorated.right; ++x)
                count += decorated.shot.At(x, y) != plain.shot.At(x - decorated.left + plain.left,
                                                                  std::max(0, y - decorated.top + plain.top));
        return count;
    };
    Seen decorated, plain;
    run_window({"LIBDECOR_PLUGIN_DIR=/nonexistent"}, plain, [](const Seen&) { return true; });
    run_window({}, decorated, [&](const Seen& seen) { return differing(seen, plain) > 20 * 640 * 9 / 10; });
    for (const Seen* seen : {&decorated, &plain}) {
        ASSERT_EQ(seen->right - seen->left + 1, 640) << "the window's 640x480 picture";
        ASSERT_EQ(seen->bottom - seen->top + 1, 480);
    }
    EXPECT_GT(differing(decorated, plain), 20 * 640 * 9 / 10) << "no title bar above the window";
}

}  // namespace
