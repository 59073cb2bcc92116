// What a hostile or unlucky user does to spincloud-capture: real limits, signals while a write
// waits, odd output paths and rough options. Each ends with one line, the documented exit code
// and no file left behind.
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t PageBytes = 640 * 350;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

ProcessRun CaptureRun(std::vector<std::string> args)
{
    ProcessRun run;
    run.args = {SPINCLOUD_CAPTURE};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.timeout_ms = 60000;
    return run;
}

ProcessResult Capture(std::vector<std::string> args) { return RunProcess(CaptureRun(std::move(args))); }

// A real file-size limit, with SIGXFSZ at its default as a shell's `ulimit -f` leaves it.
TEST(CaptureLimits, AFileSizeLimitGivesOneLineAndNoFile)
{
    for (const char* name : {"lim.gif", "lim.raw", "lim.png"}) {
        TemporaryDirectory directory;
        const std::string path = directory.Path() + "/" + name;
        ProcessRun run = CaptureRun({"--seed", "1", "--frames", "100", "--out", path});
        run.file_size_limit = path.back() == 'g' ? 2 * 512 : 100 * 512;  // ulimit -f 100; the PNG is 3 KB
        const ProcessResult result = RunProcess(run);
        EXPECT_EQ(result.killed_by, 0) << name;
        EXPECT_EQ(result.exit_code, 1) << name;
        EXPECT_EQ(result.err, "spincloud-capture: cannot write " + path + ": File too large\n") << name;
        EXPECT_TRUE(directory.Files().empty()) << name;
    }
}

// --scale 8 --out x.mp4: as many encoders as the processors it may run on (taskset), and
// never more than the memory they take allows.
TEST(CaptureLimits, AnMp4AtScale8KeepsItsEncodersWithinBounds)
{
#ifdef SPINCLOUD_SANITIZE
    GTEST_SKIP() << "the sanitizers' memory is not the program's";
#endif
    TemporaryDirectory directory;
    const struct {
        std::vector<std::string> prefix;
        long most_kb;
    } cases[] = {{{"taskset", "-c", "0"}, 400 * 1024}, {{}, 1200 * 1024}};
    for (const auto& c : cases) {
        ProcessRun run =
            CaptureRun({"--seed", "1", "--frames", "150", "--scale", "8", "--out", directory.Path() + "/x.mp4"});
        run.args.insert(run.args.begin(), c.prefix.begin(), c.prefix.end());
        run.timeout_ms = 120000;
        const ProcessResult result = RunProcess(run);
        if (result.err.find("not built into this program") != std::string::npos)
            GTEST_SKIP() << "this program has no MP4";
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_LT(result.max_rss_kb, c.most_kb) << (c.prefix.empty() ? "on every processor" : "on one processor");
    }
}

struct EndingSignal {
    int number;
    std::string err;
    int exit_code;
};

// Standard output is a pipe that nobody reads: the capture waits in a write, and every signal
// that ends a program still ends it within a second.
TEST(CaptureSignals, EverySignalEndsAWriteThatWaits)
{
    const EndingSignal cases[] = {
        {SIGTERM, "spincloud-capture: ended by signal 15 (Terminated)\n", 128 + SIGTERM},
        {SIGINT, "^C\n", 255},  // standard output is the data: the break's line goes to standard error
        {SIGHUP, "spincloud-capture: ended by signal 1 (Hangup)\n", 128 + SIGHUP},
        {SIGQUIT, "spincloud-capture: ended by signal 3 (Quit)\n", 128 + SIGQUIT},
        {SIGUSR1, "spincloud-capture: ended by signal 10 (User defined signal 1)\n", 128 + SIGUSR1},
        {SIGALRM, "spincloud-capture: ended by signal 14 (Alarm clock)\n", 128 + SIGALRM},
    };
    for (const EndingSignal& c : cases) {
        ProcessRun run = CaptureRun({"--frames", "1000000", "--out", "-"});
        run.unread_output = true;
        Child capture(run);
        usleep(500000);  // long enough to fill the pipe; the million frames would take half a minute
        EXPECT_TRUE(capture.Running()) << "waiting in a write";
        const auto start = Clock::now();
        kill(capture.Pid(), c.number);
        const ProcessResult result = capture.Wait();
        EXPECT_LT(SecondsSince(start), 1.0) << c.number;
        EXPECT_EQ(result.exit_code, c.exit_code) << c.number;
        EXPECT_EQ(result.err, c.err);
    }
}

// Ctrl+C while the raw pages go to standard output: the data stays whole pages.
TEST(CaptureSignals, ABreakKeepsTheLineOutOfTheData)
{
    ProcessRun run = CaptureRun({"--frames", "1000000", "--out", "-"});
    run.signal_after_ms = 300;
    run.signal = SIGINT;
    const ProcessResult result = RunProcess(run);
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(result.err, "^C\n");
    EXPECT_GT(result.out.size(), 0u);
    EXPECT_EQ(std::count_if(result.out.begin(), result.out.end(), [](char byte) { return byte < 0 || byte > 15; }), 0)
        << "only colour numbers";
}

// A signal during a run into a file removes the unfinished file.
TEST(CaptureSignals, ASignalLeavesNoFile)
{
    for (int number : {SIGTERM, SIGINT, SIGUSR2}) {
        TemporaryDirectory directory;
        ProcessRun run = CaptureRun({"--frames", "1000000", "--out", directory.Path() + "/run.gif"});
        run.signal_after_ms = 300;
        run.signal = number;
        const ProcessResult result = RunProcess(run);
        EXPECT_EQ(result.exit_code, number == SIGINT ? 255 : 128 + number) << number;
        EXPECT_EQ(result.out, number == SIGINT ? "^C\n" : "") << number;
        EXPECT_TRUE(directory.Files().empty()) << number;
    }
}

// Names up to the system's longest: the temporary file's name is short.
TEST(CapturePaths, TheLongestNamesWork)
{
    for (size_t length : {249u, 250u, 255u}) {
        TemporaryDirectory directory;
        const std::string name = std::string(length - 4, 'n') + ".raw";
        const ProcessResult result = Capture({"--frames", "2", "--out", directory.Path() + "/" + name});
        EXPECT_EQ(result.exit_code, 0) << length << ": " << result.err;
        EXPECT_EQ(directory.Files(), std::vector<std::string>{name}) << length;
    }
}

TEST(CapturePaths, ALinkIsFollowedToWhatItNames)
{
    TemporaryDirectory directory;
    const std::string link = directory.Path() + "/link.raw";
    std::filesystem::create_symlink("target.raw", link);
    const ProcessResult result = Capture({"--frames", "2", "--out", link});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::file_size(directory.Path() + "/target.raw"), 2 * PageBytes);
}

TEST(CapturePaths, ADeviceIsWrittenDirectlyAndItsErrorsReported)
{
    TemporaryDirectory directory;
    const std::string full = directory.Path() + "/full.raw";
    std::filesystem::create_symlink("/dev/full", full);
    const ProcessResult to_full = Capture({"--frames", "2", "--out", full});
    EXPECT_EQ(to_full.exit_code, 1);
    EXPECT_EQ(to_full.err, "spincloud-capture: cannot write " + full + ": No space left on device\n");
    EXPECT_TRUE(std::filesystem::is_symlink(full)) << "the link is still a link";

    const std::string null_link = directory.Path() + "/null.gif";
    std::filesystem::create_symlink("/dev/null", null_link);
    const ProcessResult to_null_link = Capture({"--frames", "2", "--out", null_link});
    EXPECT_EQ(to_null_link.exit_code, 0) << to_null_link.err;
    EXPECT_EQ(directory.Files().size(), 2u) << "no temporary file beside the links";
}

TEST(CapturePaths, ANamedPipeTakesThePagesAsTheyCome)
{
    TemporaryDirectory directory;
    const std::string fifo = directory.Path() + "/pages.raw";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ProcessRun reader;
    reader.args = {"wc", "-c", fifo};
    Child counting(reader);
    const ProcessResult result = Capture({"--frames", "3", "--out", fifo});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(counting.Wait().out, std::to_string(3 * PageBytes) + " " + fifo + "\n");
}

// Refused before the first frame is computed: at once, not after a million frames.
TEST(CapturePaths, AnUnusablePlaceIsRefusedBeforeTheRun)
{
    TemporaryDirectory directory;
    std::filesystem::create_directories(directory.Path() + "/d.gif");
    std::filesystem::create_directories(directory.Path() + "/locked");
    chmod((directory.Path() + "/locked").c_str(), 0555);
    const struct {
        std::string path, says;
    } cases[] = {
        {directory.Path() + "/d.gif", ": Is a directory\n"},
        {directory.Path() + "/missing/x.gif", ": No such file or directory\n"},
        {directory.Path() + "/locked/x.gif", geteuid() == 0 ? "" : ": Permission denied\n"},
    };
    for (const auto& c : cases) {
        if (c.says.empty())
            continue;  // root writes anywhere
        const auto start = Clock::now();
        const ProcessResult result = Capture({"--frames", "1000000", "--out", c.path});
        EXPECT_LT(SecondsSince(start), 1.0) << c.path;
        EXPECT_EQ(result.exit_code, 1) << c.path;
        EXPECT_EQ(result.err, "spincloud-capture: cannot write " + c.path + c.says);
    }
    chmod((directory.Path() + "/locked").c_str(), 0755);
}

TEST(CaptureMessages, ControlCharactersInAPathArePrintable)
{
    const ProcessResult result = Capture({"--frames", "2", "--out", "/nonexistent-\x1b[2J\x07/x.raw"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "spincloud-capture: cannot write /nonexistent-?[2J?/x.raw: No such file or directory\n");
}

// A failed write is a failure, for both programs' --help and --version alike.
TEST(CaptureMessages, HelpAndVersionIntoAFullDeviceFail)
{
    const struct {
        const char *program, *name, *option;
    } cases[] = {
        {SPINCLOUD_CAPTURE, "spincloud-capture", "--help"},
        {SPINCLOUD_CAPTURE, "spincloud-capture", "--version"},
        {SPINCLOUD_PROGRAM, "spincloud", "--help"},
        {SPINCLOUD_PROGRAM, "spincloud", "--version"},
    };
    for (const auto& c : cases) {
        ProcessRun run;
        run.args = {"sh", "-c", "'" + std::string(c.program) + "' " + c.option + " > /dev/full"};
        const ProcessResult result = RunProcess(run);
        EXPECT_EQ(result.exit_code, 1) << c.name << " " << c.option;
        EXPECT_EQ(result.err, std::string(c.name) + ": cannot write standard output: No space left on device\n");
    }
}

// MP4 and APNG are finished by seeking back: a pipe or a device is refused before the run,
// instead of a file without its index and exit code 0 (or an error after everything).
TEST(CapturePaths, AFormatThatSeeksRefusesAPipeOrADevice)
{
    TemporaryDirectory directory;
    const std::string fifo_mp4 = directory.Path() + "/f.mp4", fifo_apng = directory.Path() + "/f.apng";
    ASSERT_EQ(mkfifo(fifo_mp4.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(fifo_apng.c_str(), 0644), 0);
    const std::string null_mp4 = directory.Path() + "/null.mp4", stdout_apng = directory.Path() + "/out.apng";
    std::filesystem::create_symlink("/dev/null", null_mp4);
    std::filesystem::create_symlink("/dev/stdout", stdout_apng);
    const struct {
        std::string path, format;
    } cases[] = {{fifo_mp4, "MP4"}, {fifo_apng, "APNG"}, {null_mp4, "MP4"}, {stdout_apng, "APNG"}};
    for (const auto& c : cases) {
        ProcessRun run = CaptureRun({"--seed", "1", "--frames", "50", "--out", c.path});
        run.timeout_ms = 5000;  // a named pipe nobody reads would hold an open for writing
        const ProcessResult result = RunProcess(run);
        EXPECT_EQ(result.exit_code, 2) << c.path << ": " << result.err;
        EXPECT_EQ(result.err, "spincloud-capture: cannot write " + c.path + ": " + c.format +
                                  " is finished by seeking back, so it needs a file, not a pipe or a device\n"
                                  "try 'spincloud-capture --help'\n");
    }
}

// What --out replaces: a regular file of the user's own, keeping its permissions. A link to
// an open descriptor (/dev/stdout) writes to it as it comes: appended to a file opened for
// appending, through a pipe.
TEST(CapturePaths, WhatItReplacesKeepsItsModeAndAnOpenDescriptorIsWrittenAsItComes)
{
    TemporaryDirectory directory;
    const std::string own = directory.Path() + "/own.raw";
    directory.Write("own.raw", "old");
    chmod(own.c_str(), 0600);
    const ProcessResult replaced = Capture({"--frames", "2", "--out", own});
    EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
    EXPECT_EQ(std::filesystem::file_size(own), 2 * PageBytes);
    struct stat info {};
    ASSERT_EQ(stat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "the old file's mode";

    const std::string link = directory.Path() + "/stdout.raw";
    std::filesystem::create_symlink("/dev/stdout", link);
    directory.Write("log", "hello\n");
    ProcessRun appending;
    appending.args = {"sh", "-c",
                      "'" SPINCLOUD_CAPTURE "' --frames 2 --out '" + link + "' >> '" + directory.Path() + "/log'"};
    const ProcessResult appended = RunProcess(appending);
    EXPECT_EQ(appended.exit_code, 0) << appended.err;
    const std::string log = ReadFile(directory.Path() + "/log");
    EXPECT_EQ(log.size(), 6 + 2 * PageBytes);
    EXPECT_EQ(log.substr(0, 6), "hello\n");
    ProcessRun piped;
    piped.args = {"sh", "-c", "'" SPINCLOUD_CAPTURE "' --frames 2 --out '" + link + "' | wc -c"};
    const ProcessResult through_pipe = RunProcess(piped);
    EXPECT_EQ(through_pipe.out, std::to_string(2 * PageBytes) + "\n") << through_pipe.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// Another user's file is not replaced, even where the folder would let it be (root's, here).
TEST(CapturePaths, AnotherUsersFileIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    TemporaryDirectory directory;
    const std::string theirs = directory.Path() + "/theirs.gif";
    directory.Write("theirs.gif", "their picture");
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    const std::string link = directory.Path() + "/mine.gif";
    std::filesystem::create_symlink("theirs.gif", link);
    for (const std::string& path : {theirs, link}) {
        const ProcessResult result = Capture({"--frames", "2", "--out", path});
        EXPECT_EQ(result.exit_code, 1) << path;
        EXPECT_EQ(result.err, "spincloud-capture: cannot write " + path + ": it belongs to another user\n");
        EXPECT_EQ(ReadFile(theirs), "their picture");
    }
    EXPECT_EQ(directory.Files().size(), 2u) << "no temporary left";
}

struct RefusedOptions {
    std::vector<std::string> args;
    std::string says;
};

TEST(CaptureOptions, RefusalsAreOneLineAndAHint)
{
    const RefusedOptions cases[] = {
        {{"--out", "-", "--frames=\t3"}, "--frames takes a whole number from 1 to 1000000, not '?3'"},
        {{"--out", "-", "--frames= 3"}, "--frames takes a whole number from 1 to 1000000, not ' 3'"},
        {{"--out", "-", "--seed", "\n5"}, "--seed takes a 32-bit whole number"},
        {{"--out", "a.raw", "--out", "b.raw"}, "--out is given twice"},
        {{"--out", "-", "--frames", "3", "--frames=4"}, "--frames is given twice"},
        {{"--out", "x.gif", "--seed", "1", "--seed", "1"}, "--seed is given twice"},
        {{"--out", "x.gif", "--scale", "2", "--scale", "2"}, "--scale is given twice"},
        {{"--out", "x.gif", "--aspect", "crt", "--aspect=crt"}, "--aspect is given twice"},
    };
    for (const RefusedOptions& c : cases) {
        const ProcessResult result = Capture(c.args);
        EXPECT_EQ(result.exit_code, 2) << c.says;
        EXPECT_EQ(result.err.rfind("spincloud-capture: " + c.says, 0), 0u) << result.err;
        EXPECT_EQ(result.err.substr(result.err.find('\n')), "\ntry 'spincloud-capture --help'\n") << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(CaptureOptions, ExtensionsInAnyCase)
{
    TemporaryDirectory directory;
    for (const char* name : {"X.GIF", "Y.Png", "Z.RAW"}) {
        const ProcessResult result = Capture({"--frames", "2", "--out", directory.Path() + "/" + name});
        EXPECT_EQ(result.exit_code, 0) << name << ": " << result.err;
    }
    EXPECT_EQ(ReadFile(directory.Path() + "/X.GIF").substr(0, 6), "GIF89a");
    EXPECT_EQ(ReadFile(directory.Path() + "/Y.Png").substr(1, 3), "PNG");
    EXPECT_EQ(ReadFile(directory.Path() + "/Z.RAW").size(), 2 * PageBytes);
}

}  // namespace
