// The demo's driver file as editors and racers leave it, and the lines a user reads when no
// display opens.
#include "support/process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const std::string GraphicsError = "BGI Error: Graphics not initialized (use InitGraph)\n";

// Standard output here is a pipe, so `display = terminal` fails once the file has been read:
// that line says the file itself was taken.
const std::string Taken = "spincloud: bgi/EGAVGA.BGI: standard output is not a terminal\n";

ProcessResult RunWithDriverFile(const std::string& contents, std::vector<std::string> environment = {})
{
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", contents);
    ProcessRun run;
    run.args = {SPINCLOUD_PROGRAM};
    run.directory = directory.Path();
    run.environment = std::move(environment);
    run.timeout_ms = 5000;
    return RunProcess(run);
}

struct DriverText {
    const char* name;
    std::string contents;
    std::string err;
};

TEST(DriverFileText, WhatEditorsWriteIsTaken)
{
    const DriverText cases[] = {
        {"a byte-order mark", "\xEF\xBB\xBFspincloud-driver 1\ndisplay = terminal\n", Taken},
        {"a comment after the first line's words", "spincloud-driver 1 # note\ndisplay = terminal\n", Taken},
        {"values in capitals", "spincloud-driver 1\nstats = ON\ntiming = Free\naspect = CRT\ndisplay = Terminal\n", Taken},
        {"CRLF and a mark", "\xEF\xBB\xBFspincloud-driver 1\r\ndisplay = TERMINAL\r\n", Taken},
        {"keys keep their case", "spincloud-driver 1\nDisplay = terminal\n",
         "spincloud: bgi/EGAVGA.BGI:2: unknown key 'Display' (the keys are display, aspect, scale, scaling, timing, "
         "refresh, stats, colours, terminal, kitty_scaling)\n"},
        {"an unknown key", "spincloud-driver 1\nspeed = 3\n",
         "spincloud: bgi/EGAVGA.BGI:2: unknown key 'speed' (the keys are display, aspect, scale, scaling, timing, "
         "refresh, stats, colours, terminal, kitty_scaling)\n"},
    };
    for (const DriverText& c : cases) {
        const ProcessResult result = RunWithDriverFile(c.contents);
        EXPECT_EQ(result.exit_code, 1) << c.name;
        EXPECT_EQ(result.out, GraphicsError) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
    }
}

// A racer swaps the driver file for a named pipe between every two starts: whatever was
// opened, the program ends at once, and never waits for a writer.
TEST(DriverFileRace, ANamedPipeSwappedInNeverHoldsTheProgram)
{
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\n");
    const std::string name = directory.Path() + "/bgi/EGAVGA.BGI";
    std::atomic<bool> racing{true};
    std::thread racer([&] {
        for (long round = 0; racing; ++round) {
            const std::string swap = directory.Path() + "/swap";
            if (round % 2 == 0)
                mkfifo(swap.c_str(), 0644);
            else
                std::fclose(std::fopen(swap.c_str(), "w"));
            std::rename(swap.c_str(), name.c_str());
        }
    });
    int slow = 0, pipes = 0;
    for (int start = 0; start < 300; ++start) {
        ProcessRun run;
        run.args = {SPINCLOUD_PROGRAM};
        run.directory = directory.Path();
        run.timeout_ms = 3000;
        const auto began = Clock::now();
        const ProcessResult result = RunProcess(run);
        slow += std::chrono::duration<double>(Clock::now() - began).count() >= 1.0;
        pipes += result.err.find("is not a regular file") != std::string::npos;
        EXPECT_EQ(result.exit_code, 1) << result.err;
        EXPECT_FALSE(result.timed_out);
    }
    racing = false;
    racer.join();
    EXPECT_EQ(slow, 0) << "starts that took a second or more";
    EXPECT_GT(pipes, 0) << "the racer put a pipe in place at least once";
}

TEST(DisplayMessages, WithNoDisplayAtAllTheLineSaysWhatWorks)
{
    const ProcessResult result =
        RunWithDriverFile("spincloud-driver 1\ndisplay = auto\n", {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("display = terminal"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("spincloud-capture"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

#ifdef SPINCLOUD_WINDOW
// A DISPLAY naming a server that is not there; XDG_RUNTIME_DIR unset makes a library complain.
TEST(DisplayMessages, AServerThatIsNotThereIsNamed)
{
    const ProcessResult result = RunWithDriverFile("spincloud-driver 1\ndisplay = window\n",
                                                   {"DISPLAY=:987", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "spincloud: bgi/EGAVGA.BGI: cannot connect to the display server ':987'\n");
}
#endif

}  // namespace
