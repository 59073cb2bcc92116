// The emulated VGA refresh, read from the statistics line of the real program in a window, in
// a terminal and headless, the pace of `timing = vsync` at the host rates users have, and the
// pace kept while the terminal takes nothing. Six seconds, so that one refresh missed on a busy
// machine stays within the 0.5 % allowed; the window, which misses none, within 0.1 %.
#include "platform/services/refresh_rate.h"
#include "support/pty_child.h"
#include "support/tmux.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <vector>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr double VgaRate = VgaRefreshHz;

struct Statistics {
    long frames = 0;
    double seconds = 0, rate = 0;
};

bool ReadStatistics(const std::string& text, Statistics& stats)
{
    const size_t at = text.find("spincloud: ");
    return at != std::string::npos &&
           std::sscanf(text.c_str() + at, "spincloud: %ld frames shown in %lf s: %lf frames a second", &stats.frames,
                       &stats.seconds, &stats.rate) == 3;
}

class Timing : public testing::Test {
protected:
    void SetUp() override
    {
#ifdef SPINCLOUD_SANITIZE
        GTEST_SKIP() << "a sanitized build is too slow to keep a display's pace";
#endif
    }
};

TEST_F(Timing, AWindowShows70Point086FramesASecond)
{
    XServer server;
    ASSERT_TRUE(server.Started());
    TemporaryDirectory directory;
    ProcessRun run = DemoRun(SPINCLOUD_PROGRAM, directory, "display = window\ntiming = vga\nstats = on\n");
    run.environment = {"DISPLAY=" + server.Display()};
    Child program(run);
    const std::string window = server.FindWindow("spincloud");
    ASSERT_FALSE(window.empty());
    std::this_thread::sleep_for(6000ms);
    server.Client({"xdotool", "windowfocus", "--sync", window});
    server.Client({"xdotool", "key", "Escape"});
    const ProcessResult result = program.Wait();
    ASSERT_EQ(result.exit_code, 0) << result.err;
    Statistics stats;
    ASSERT_TRUE(ReadStatistics(result.err, stats)) << result.err;
    EXPECT_GT(stats.seconds, 5.5);
    EXPECT_NEAR(stats.rate, VgaRate, VgaRate * 0.001) << result.err;
}

// Paused for two of its five seconds: the statistics count the three it ran, at the VGA's rate.
TEST_F(Timing, TheRateLeavesPausedTimeOut)
{
    XServer server;
    ASSERT_TRUE(server.Started());
    TemporaryDirectory directory;
    ProcessRun run = DemoRun(SPINCLOUD_PROGRAM, directory, "display = window\ntiming = vga\nstats = on\n");
    run.environment = {"DISPLAY=" + server.Display()};
    Child program(run);
    const std::string window = server.FindWindow("spincloud");
    ASSERT_FALSE(window.empty());
    server.Client({"xdotool", "windowfocus", "--sync", window});
    std::this_thread::sleep_for(1500ms);
    server.Client({"xdotool", "key", "ctrl+F6"});
    std::this_thread::sleep_for(2000ms);
    server.Client({"xdotool", "key", "ctrl+F6"});
    std::this_thread::sleep_for(1500ms);
    server.Client({"xdotool", "key", "Escape"});
    const ProcessResult result = program.Wait();
    ASSERT_EQ(result.exit_code, 0) << result.err;
    Statistics stats;
    ASSERT_TRUE(ReadStatistics(result.err, stats)) << result.err;
    EXPECT_LT(stats.seconds, 3.5) << result.err;
    EXPECT_NEAR(stats.rate, VgaRate, VgaRate * 0.01) << result.err;
}

struct VsyncCase {
    const char* refresh;
    double rate;  // a frame every n host refreshes, n bringing it closest to the VGA's rate
};

// The four programs run side by side, each in its own window, for six seconds.
TEST_F(Timing, VsyncShowsAFrameEveryNHostRefreshes)
{
    const VsyncCase cases[] = {{"144", 72}, {"120", 60}, {"60", 60}, {"75", 75}};
    XServer server;
    ASSERT_TRUE(server.Started());
    std::vector<std::unique_ptr<TemporaryDirectory>> directories;
    std::vector<std::unique_ptr<Child>> programs;
    for (const VsyncCase& c : cases) {
        directories.push_back(std::make_unique<TemporaryDirectory>());
        ProcessRun run = DemoRun(SPINCLOUD_PROGRAM, *directories.back(),
                                 std::string("display = window\nscale = 1\ntiming = vsync\nstats = on\nrefresh = ") +
                                     c.refresh + "\n");
        run.environment = {"DISPLAY=" + server.Display()};
        programs.push_back(std::make_unique<Child>(run));
    }
    std::this_thread::sleep_for(6500ms);
    for (const auto& program : programs)
        kill(program->Pid(), SIGTERM);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string("refresh = ") + cases[i].refresh);
        const ProcessResult result = programs[i]->Wait();
        EXPECT_EQ(result.exit_code, 128 + SIGTERM) << result.err;
        Statistics stats;
        ASSERT_TRUE(ReadStatistics(result.err, stats)) << result.err;
        EXPECT_GT(stats.seconds, 5.5);
        EXPECT_NEAR(stats.rate, cases[i].rate, cases[i].rate * 0.005) << result.err;
    }
}

TEST_F(Timing, ATerminalShows70Point086FramesASecond)
{
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\ntiming = vga\nstats = on\n");
    Tmux pane("cd '" + directory.Path() + "' && '" SPINCLOUD_PROGRAM "'; echo \"exit=$?\"; sleep 60", 200, 60);
    std::this_thread::sleep_for(6000ms);
    pane.SendKeys({"Escape"});
    ASSERT_TRUE(pane.WaitFor("exit=0", 1000));
    std::string shown;
    for (const std::string& line : pane.Capture())
        shown += line + "\n";
    Statistics stats;
    ASSERT_TRUE(ReadStatistics(shown, stats)) << shown;
    EXPECT_GT(stats.seconds, 5.5);
    EXPECT_NEAR(stats.rate, VgaRate, VgaRate * 0.005) << shown;
}

// A terminal nobody reads: its buffer fills and every write would block.
TEST_F(Timing, ATerminalThatTakesNothingDropsPicturesAndKeepsThePace)
{
    // auto: nobody answers, so braille after the wait for answers; and the pictures in pixels.
    for (const char* view : {"auto", "kitty", "sixel"}) {
        SCOPED_TRACE(view);
        TemporaryDirectory directory;
        directory.Write("bgi/EGAVGA.BGI", std::string("spincloud-driver 1\ndisplay = terminal\ntiming = vga\n") +
                                              "stats = on\nterminal = " + view + "\n");
        PtyChild program(SPINCLOUD_PROGRAM, directory.Path(), 200, 60);
        std::this_thread::sleep_for(3000ms);
        ASSERT_EQ(write(program.Terminal(), "\x1b", 1), 1);
        ASSERT_TRUE(program.EndsWithin(5.0)) << "still running 5 s after Escape";
        EXPECT_TRUE(WIFEXITED(program.Status()) && WEXITSTATUS(program.Status()) == 0);
        // The lone Escape's wait, a frame, and at most 70 ms for a terminal that takes nothing.
        EXPECT_LT(program.SecondsToEnd(), 0.2) << "the program does not wait on the terminal for long";
        std::printf("%s: ended %.0f ms after Escape\n", view, program.SecondsToEnd() * 1000);
        const std::string text = program.Errors();
        Statistics stats;
        ASSERT_TRUE(ReadStatistics(text, stats)) << text;
        EXPECT_NEAR(stats.rate, VgaRate, VgaRate * 0.01) << text;
    }
}

}  // namespace

// Headless is a display like the others: paced by `timing`, its statistics printed at the end.
TEST_F(Timing, AHeadlessDisplayKeepsThePaceAndSaysSo)
{
    TemporaryDirectory directory;
    ProcessRun run = DemoRun(SPINCLOUD_PROGRAM, directory, "display = headless\ntiming = vga\nstats = on\n");
    run.signal_after_ms = 6000;
    run.signal = SIGTERM;
    const ProcessResult result = RunProcess(run);
    EXPECT_EQ(result.exit_code, 128 + SIGTERM);
    Statistics stats;
    ASSERT_TRUE(ReadStatistics(result.err, stats)) << result.err;
    EXPECT_GT(stats.seconds, 5.5);
    EXPECT_NEAR(stats.rate, VgaRate, VgaRate * 0.005) << result.err;
}
