// The emulated VGA refresh, read from the statistics line of the real program in a window.
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(WindowTiming, VgaTimingShows70Point086FramesASecond)
{
    XServer server;
    ASSERT_TRUE(server.Started());
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = window\ntiming = vga\nstats = on\n");
    ProcessRun run;
    run.args = {SPINCLOUD_PROGRAM};
    run.directory = directory.Path();
    run.environment = {"DISPLAY=" + server.Display()};
    Child program(run);
    const std::string window = server.FindWindow("spincloud");
    ASSERT_FALSE(window.empty());
    // The window is already found when this wait starts, so the run has about 0.2 s to spare over
    // the 3.0 s asked for below.
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    server.Client({"xdotool", "windowfocus", "--sync", window});
    server.Client({"xdotool", "key", "Escape"});
    const ProcessResult result = program.Wait();
    ASSERT_EQ(result.exit_code, 0) << result.err;

    double seconds = 0, rate = 0;
    long frames = 0;
    // A result of 3 means that the literal text matched as far as the rate and that all three
    // numbers were read.
    ASSERT_EQ(std::sscanf(result.err.c_str(), "spincloud: %ld frames shown in %lf s: %lf frames a second", &frames,
                          &seconds, &rate), 3) << result.err;
    EXPECT_GT(seconds, 3.0);
    // Half a percent of 70.086 is 0.35, so a rate from 69.74 to 70.44 passes and a pace of 60
    // fails.
    EXPECT_NEAR(rate, 70.086, 70.086 * 0.005) << result.err;
}

}  // namespace
