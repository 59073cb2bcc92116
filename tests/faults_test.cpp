// Everything a user's machine can do to the programs ends cleanly: one line on standard error,
// the documented exit code, the display or terminal given back, no core dump, no hang.
#include "support/pty_child.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Compared with the whole of standard output, so even one extra character printed beside this line
// fails the check.
const std::string GraphicsError = "BGI Error: Graphics not initialized (use InitGraph)\n";

// Counts newline characters, so text that lacks its final newline counts one line fewer; a result
// of 1 needs a finished line.
long Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Each test gets its own server, folder and running demo, does one thing to them from outside,
// then lets EndsWithin collect and check the end.
class WindowFaultTest : public testing::Test {
protected:
    // A failed ASSERT here keeps GoogleTest from running the test body, so the tests may use
    // program_ and window_ without checking them.
    void SetUp() override
    {
        ASSERT_TRUE(server_.Started());
        ProcessRun run = DemoRun(SPINCLOUD_PROGRAM, directory_, "display = window\n");
        run.environment = {"DISPLAY=" + server_.Display()};
        run.timeout_ms = 10000;
        program_ = std::make_unique<Child>(run);
        window_ = server_.FindWindow("spincloud");
        ASSERT_FALSE(window_.empty());
        // A window can be found before the program has finished starting; the pause is a fixed
        // allowance, not a check.
        std::this_thread::sleep_for(200ms);
    }

    // Waits for the end first and compares the time afterwards, so a slow end is still reported
    // with its result. The clock starts at this call, so call it straight after the fault. The
    // checks are EXPECTs because ASSERT cannot be used in a function that returns a value.
    ProcessResult EndsWithin(double seconds)
    {
        const auto start = Clock::now();
        ProcessResult result = program_->Wait();
        EXPECT_LT(SecondsSince(start), seconds);
        // Holds for the signal tests too: the program must catch the signal and exit by itself
        // with 128 plus its number, not die of it.
        EXPECT_EQ(result.killed_by, 0) << "ended by signal " << result.killed_by;
        EXPECT_EQ(Lines(result.err), 1) << result.err;
        return result;
    }

    // Members are destroyed in reverse order, so the child object goes before the folder and the
    // server it was started with.
    XServer server_;
    TemporaryDirectory directory_;
    std::unique_ptr<Child> program_;
    std::string window_;
};

TEST_F(WindowFaultTest, AWindowDestroyedFromOutside)
{
    // windowclose destroys the window outright instead of asking the program to close it, so this
    // is not the path of a close button.
    server_.Client({"xdotool", "windowclose", window_});
    const ProcessResult result = EndsWithin(1.0);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "spincloud: the window was destroyed from outside\n");
}

TEST_F(WindowFaultTest, TheDisplayServerGoesAway)
{
    server_.Stop();
    const ProcessResult result = EndsWithin(1.0);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "spincloud: the display server went away\n");
}

TEST_F(WindowFaultTest, SigtermClosesTheWindow)
{
    kill(program_->Pid(), SIGTERM);
    const ProcessResult result = EndsWithin(1.0);
    // 128 + 15 = 143, the code a shell would report for a program that died of SIGTERM.
    EXPECT_EQ(result.exit_code, 128 + SIGTERM);
    EXPECT_EQ(result.err, "spincloud: ended by signal 15 (Terminated)\n");
    EXPECT_TRUE(server_.FindWindow("spincloud", 0).empty());
}

TEST_F(WindowFaultTest, SighupClosesTheWindow)
{
    kill(program_->Pid(), SIGHUP);
    const ProcessResult result = EndsWithin(1.0);
    EXPECT_EQ(result.exit_code, 128 + SIGHUP);
    EXPECT_EQ(result.err, "spincloud: ended by signal 1 (Hangup)\n");
}

// The terminal closes under the program, as when an SSH link drops.
TEST(TerminalFault, AHungUpTerminalEndsTheProgram)
{
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = terminal\n");
    PtyChild program(SPINCLOUD_PROGRAM, directory.Path(), 120, 40);
    char picture[4096];
    // Stops at the first bytes drawn, so that the hangup meets a program already using its
    // terminal; the bytes themselves are not looked at.
    for (int waited = 0; waited < 3000 && read(program.Terminal(), picture, sizeof picture) <= 0; waited += 10)
        std::this_thread::sleep_for(10ms);
    program.CloseTerminal();
    // The limit is looser than the one second expected below: a slow end is reported with its
    // time, and only a hang stops the test here.
    ASSERT_TRUE(program.EndsWithin(5.0)) << "still running 5 s after its terminal closed";
    const int status = program.Status();
    const std::string err = program.Errors();
    const double seconds = program.SecondsToEnd();
    EXPECT_LT(seconds, 1.0);
    ASSERT_TRUE(WIFEXITED(status)) << "no core dump, no signal";
    // A hangup shows itself both as SIGHUP and as failing reads and writes on the terminal;
    // whichever the program notices first decides between 129 and 1.
    EXPECT_TRUE(WEXITSTATUS(status) == 128 + SIGHUP || WEXITSTATUS(status) == 1) << WEXITSTATUS(status);
    EXPECT_EQ(Lines(err), 1) << err;
}

TEST(CaptureFault, AClosedPipeEndsQuietly)
{
    // An ignored SIGPIPE stays ignored across exec, and the write then fails with EPIPE, so the
    // program has to report the error itself; otherwise the signal ends it without a word.
    for (bool ignored : {false, true}) {
        ProcessRun run;
        run.args = {SPINCLOUD_CAPTURE, "--frames", "1000", "--out", "-"};
        run.close_output_after = 10;  // as `| head -c 10`
        run.ignore_sigpipe = ignored;
        const auto start = Clock::now();
        const ProcessResult result = RunProcess(run);
        EXPECT_LT(SecondsSince(start), 5.0);
        if (ignored) {
            EXPECT_EQ(result.exit_code, 1);
            EXPECT_EQ(result.err, "spincloud-capture: cannot write standard output: Broken pipe\n");
        } else {
            EXPECT_EQ(result.killed_by, SIGPIPE) << "the quiet end of a pipeline";
            EXPECT_EQ(result.err, "");
        }
    }
}

// `make` receives the full path of the driver file, whose parent folder already exists; `says` is
// only a part of the expected message.
struct BadDriverFile {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* says;
};

TEST(DriverFileFault, EveryUnusableFileFailsTheGraphicsQuickly)
{
    // Opening a pipe that has no writer would block, which the time limit below would show.
    // /proc/self/mem passes for a regular file, but reading it from offset 0 fails, whatever the
    // user's rights.
    const BadDriverFile cases[] = {
        {"a directory", [](const std::string& path) { std::filesystem::create_directories(path); },
         "bgi/EGAVGA.BGI: is a directory"},
        {"a named pipe", [](const std::string& path) { mkfifo(path.c_str(), 0644); },
         "bgi/EGAVGA.BGI: is not a regular file"},
        {"unreadable", [](const std::string& path) { std::filesystem::create_symlink("/proc/self/mem", path); },
         "bgi/EGAVGA.BGI: cannot be read"},
        {"a gigabyte of nothing",
         [](const std::string& path) {
             // Sets the length to 1 << 30 = 1,073,741,824 bytes without writing data, so the file
             // is sparse and quick to make.
             const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
             (void)!ftruncate(fd, 1L << 30);
             close(fd);
         },
         "bgi/EGAVGA.BGI: is too large for a driver file"},
        {"a line of 60000 bytes",
         [](const std::string& path) {
             std::ofstream(path) << "spincloud-driver 1\ndisplay = " << std::string(60000, 'w') << "\n";
         },
         "bgi/EGAVGA.BGI:2: 'wwww"},
        {"NUL bytes",
         [](const std::string& path) { std::ofstream(path) << std::string("spincloud-driver 1\ndisplay\0= auto\n", 33); },
         "bgi/EGAVGA.BGI:2: contains a NUL byte"},
        {"invalid UTF-8",
         [](const std::string& path) { std::ofstream(path) << "spincloud-driver 1\n\xff\xfe\xc3 = \x80\n"; },
         "bgi/EGAVGA.BGI:2: unknown key '\?\?\?'"},
        {"a link to itself", [](const std::string& path) { std::filesystem::create_symlink(path, path); },
         "bgi/EGAVGA.BGI: Too many levels of symbolic links"},
    };
    for (const BadDriverFile& c : cases) {
        // A new folder for each case, since the cases leave different kinds of entry under the
        // same name.
        TemporaryDirectory directory;
        std::filesystem::create_directories(directory.Path() + "/bgi");
        c.make(directory.Path() + "/bgi/EGAVGA.BGI");
        ProcessRun run;
        run.args = {SPINCLOUD_PROGRAM};
        run.directory = directory.Path();
        run.timeout_ms = 5000;
        const auto start = Clock::now();
        const ProcessResult result = RunProcess(run);
        EXPECT_LT(SecondsSince(start), 1.0) << c.name;
        EXPECT_EQ(result.exit_code, 1) << c.name;
        EXPECT_EQ(result.out, GraphicsError) << c.name;
        EXPECT_EQ(Lines(result.err), 1) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.name << ": " << result.err;
        // Keeps the message short even when the file is not: the 60000-byte value must be cut,
        // which is why its case looks only for the first few letters.
        EXPECT_LT(result.err.size(), 200u) << c.name;
    }
}

// A million frames (four hours of the demo) in memory only: the peak memory at the end is
// that of the first hundred thousand (by then every code path has run and its pages are in).
TEST(Soak, AMillionFramesKeepTheirMemory)
{
#ifdef SPINCLOUD_SANITIZE
    GTEST_SKIP() << "too slow under the sanitizers";
#endif
    ProcessRun run;
    // The pages of a long run are not collected, as they would fill the test's own memory.
    run.keep_output = false;
    run.timeout_ms = 600000;
    run.args = {SPINCLOUD_CAPTURE, "--seed", "0x5eed", "--frames", "100000", "--out", "-"};
    const ProcessResult early = RunProcess(run);
    // Element 4 is the value after "--frames"; the seed stays the same, so the runs differ only in
    // length. Keep the index in step with the list above.
    run.args[4] = "1000000";
    const auto start = Clock::now();
    // This run has 900,000 frames more than the early one, so a leak of one byte a frame adds
    // about 879 KB, well over the 512 KB allowed at the end.
    const ProcessResult million = RunProcess(run);
    const double seconds = SecondsSince(start);
    // Both runs must have succeeded before their memory is compared, as a run that stopped early
    // could show a low peak and hide a leak.
    ASSERT_EQ(early.exit_code, 0);
    ASSERT_EQ(million.exit_code, 0);
    RecordProperty("seconds", std::to_string(seconds));
    RecordProperty("peak_rss_kb", std::to_string(million.max_rss_kb));
    std::printf("1,000,000 frames in %.1f s; peak memory %ld KB, after 100,000 frames %ld KB\n", seconds,
                million.max_rss_kb, early.max_rss_kb);
    // The shared libraries' pages come and go by a few hundred KB from run to run (more with the
    // video libraries); a leak of even one byte a frame would show almost a megabyte.
    EXPECT_LE(million.max_rss_kb, early.max_rss_kb + 512);
}

}  // namespace
