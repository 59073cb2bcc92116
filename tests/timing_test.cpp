// The emulated VGA refresh, read from the statistics line of the real program in a window and
// in a terminal, and the pace kept while the terminal takes nothing.
#include "support/tmux.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr double VgaRate = 70.086;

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

TEST(Timing, AWindowShows70Point086FramesASecond)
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
    std::this_thread::sleep_for(3200ms);
    server.Client({"xdotool", "windowfocus", "--sync", window});
    server.Client({"xdotool", "key", "Escape"});
    const ProcessResult result = program.Wait();
    ASSERT_EQ(result.exit_code, 0) << result.err;
    Statistics stats;
    ASSERT_TRUE(ReadStatistics(result.err, stats)) << result.err;
    EXPECT_GT(stats.seconds, 3.0);
    EXPECT_NEAR(stats.rate, VgaRate, VgaRate * 0.005) << result.err;
}

TEST(Timing, ATerminalShows70Point086FramesASecond)
{
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\ntiming = vga\nstats = on\n");
    Tmux pane("cd '" + directory.Path() + "' && '" SPINCLOUD_PROGRAM "'; echo \"exit=$?\"; sleep 60", 200, 60);
    std::this_thread::sleep_for(3300ms);
    pane.SendKeys({"Escape"});
    ASSERT_TRUE(pane.WaitFor("exit=0", 1000));
    std::string shown;
    for (const std::string& line : pane.Capture())
        shown += line + "\n";
    Statistics stats;
    ASSERT_TRUE(ReadStatistics(shown, stats)) << shown;
    EXPECT_GT(stats.seconds, 3.0);
    EXPECT_NEAR(stats.rate, VgaRate, VgaRate * 0.005) << shown;
}

// A terminal nobody reads: its buffer fills and every write would block.
TEST(Timing, ATerminalThatTakesNothingDropsPicturesAndKeepsThePace)
{
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\ntiming = vga\nstats = on\n");
    int terminal = -1;
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    winsize size{60, 200, 0, 0};
    const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(errors[1], STDERR_FILENO);
        if (chdir(directory.Path().c_str()) != 0)
            _exit(126);
        execl(SPINCLOUD_PROGRAM, SPINCLOUD_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(errors[1]);
    std::this_thread::sleep_for(3000ms);
    const auto escape_at = std::chrono::steady_clock::now();
    ASSERT_EQ(write(terminal, "\x1b", 1), 1);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() - escape_at < 5s)
        std::this_thread::sleep_for(5ms);
    const double seconds_to_end = std::chrono::duration<double>(std::chrono::steady_clock::now() - escape_at).count();
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "still running 5 s after Escape";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(seconds_to_end, 1.0) << "the program does not wait on the terminal for long";

    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(errors[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(errors[0]);
    close(terminal);
    Statistics stats;
    ASSERT_TRUE(ReadStatistics(text, stats)) << text;
    EXPECT_NEAR(stats.rate, VgaRate, VgaRate * 0.01) << text;
}

}  // namespace
