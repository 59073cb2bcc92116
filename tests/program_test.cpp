// The demo program as a user starts it: its failure paths, texts and exit codes.
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

const std::string GraphicsError = "BGI Error: Graphics not initialized (use InitGraph)\n";
const std::string HeadlessDriver = "spincloud-driver 1\ndisplay = headless\n";

// Runs the program in the given directory until it ends by itself or, when break_after_ms is
// given, is sent a break after that many milliseconds. An environment entry without an equals sign
// takes the variable away instead of setting it, as for DISPLAY.
ProcessResult RunIn(const TemporaryDirectory& directory, std::vector<std::string> environment = {},
                    int break_after_ms = -1, const std::string& program = SPINCLOUD_PROGRAM)
{
    ProcessRun run;
    run.args = {program};
    run.directory = directory.Path();
    // No display server, whatever the test runs under, and no driver file of the user's.
    run.environment = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME=" + directory.Path() + "/config"};
    // The caller's entries come after the fixed ones, in the order given.
    run.environment.insert(run.environment.end(), environment.begin(), environment.end());
    run.signal_after_ms = break_after_ms;
    run.timeout_ms = 20000;
    return RunProcess(run);
}

TEST(Program, CtrlBreakEndsWithCaretC)
{
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", HeadlessDriver);
    // The headless demo keeps running until the break at 300 ms, so the 255 and the ^C come from
    // the break; a failed InitGraph would give exit code 1.
    const ProcessResult result = RunIn(directory, {}, 300);
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(result.out, "^C\n");
    EXPECT_EQ(result.err, "");
}

TEST(Program, DriverFileInTheCurrentDirectoryIsTheFallback)
{
    TemporaryDirectory directory;
    // No bgi folder is made here, so this is the only driver file the test supplies.
    directory.Write("EGAVGA.BGI", HeadlessDriver);
    const ProcessResult result = RunIn(directory, {}, 300);
    EXPECT_EQ(result.exit_code, 255) << result.out << result.err;
    EXPECT_EQ(result.out, "^C\n");
}

struct CoprocessorCase {
    std::string variable;
    bool present;
};

TEST(Program, TheVariable87OverridesCoprocessorDetection)
{
    // The last entry has no equals sign, so the program runs with 87 unset and detection decides.
    // "87=" is different: the variable is set but empty, and that counts as no coprocessor.
    const CoprocessorCase cases[] = {
        {"87=N", false}, {"87=no", false}, {"87=", false}, {"87=1", false},
        {"87=Y", true},  {"87=yes", true}, {"87", true},
    };
    for (const CoprocessorCase& c : cases) {
        TemporaryDirectory directory;
        directory.Write("bgi/EGAVGA.BGI", HeadlessDriver);
        const ProcessResult result = RunIn(directory, {c.variable}, 300);
        // Both outcomes exit with 255, so only the text on standard output tells them apart.
        EXPECT_EQ(result.exit_code, 255) << c.variable;
        EXPECT_EQ(result.out, c.present ? "^C\n" : "Numeric co-processor required\n") << c.variable;
    }
}

// An empty contents also makes the test run a copy of the program from another folder; says needs
// to be only a part of the message.
struct BadDriverCase {
    const char* name;
    std::string contents;  // of bgi/EGAVGA.BGI; empty: no file at all
    std::string says;      // on standard error
};

TEST(Program, AFailedInitGraphEndsAtTheFirstPageSelection)
{
    const BadDriverCase cases[] = {
        {"no file", "", "spincloud: no driver file: tried bgi/EGAVGA.BGI, EGAVGA.BGI, "},
        {"wrong first line", "EGAVGA driver\n", "spincloud: bgi/EGAVGA.BGI:1: not a spincloud driver file"},
        {"unknown key", "spincloud-driver 1\n\nspeed = 9\n", "spincloud: bgi/EGAVGA.BGI:3: unknown key 'speed' (the keys are display, aspect, "},
        {"bad value", "spincloud-driver 1\ndisplay = monitor\n", "bgi/EGAVGA.BGI:2: 'monitor' is not a value of display"},
        {"no display here", "spincloud-driver 1\ndisplay = auto\n", "bgi/EGAVGA.BGI: display = auto found no display"},
    };
    for (const BadDriverCase& c : cases) {
        TemporaryDirectory directory;
        if (!c.contents.empty())
            directory.Write("bgi/EGAVGA.BGI", c.contents);
        // A valid file, so a program that wrongly fell back to it would start headless and miss
        // the expected exit code 1.
        directory.Write("EGAVGA.BGI", HeadlessDriver);  // never used once bgi/ has a file
        // With no file at all, a copy of the program: in its build folder it would find the checkout's.
        std::string program = SPINCLOUD_PROGRAM;
        if (c.contents.empty()) {
            std::filesystem::remove(directory.Path() + "/EGAVGA.BGI");
            program = directory.Path() + "/bin/spincloud";
            std::filesystem::create_directories(directory.Path() + "/bin");
            std::filesystem::copy_file(SPINCLOUD_PROGRAM, program);
        }
        // No break is sent: the program has to end by itself within RunIn's 20 seconds.
        const ProcessResult result = RunIn(directory, {}, -1, program);
        EXPECT_EQ(result.exit_code, 1) << c.name;
        // Standard output is the same for every case; the cause appears only on standard error.
        EXPECT_EQ(result.out, GraphicsError) << c.name;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.name << ": " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "one line: " << result.err;
    }
}

TEST(Program, ADirectoryInPlaceOfTheDriverFile)
{
    TemporaryDirectory directory;
    // Makes EGAVGA.BGI itself a folder, so the path exists but holds no text to parse.
    std::filesystem::create_directories(directory.Path() + "/bgi/EGAVGA.BGI");
    const ProcessResult result = RunIn(directory);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, GraphicsError);
    EXPECT_NE(result.err.find("bgi/EGAVGA.BGI: is a directory"), std::string::npos) << result.err;
}

}  // namespace
