// Both programs' command lines as a user types them, and the driver file found by an installed
// program wherever it is started.
#include "build_config.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Each test starts a built executable as a child process and compares its exit code, standard
// output and standard error with fixed expectations. The rows of ArgumentCase go through one loop;
// the tests of driver files lay out folders instead and tell from the messages which file was
// read. RelocatedProgram is their shared layout: a test first writes the driver files it wants,
// then calls Run. A headless demo is broken off by a signal, and its exit code is then 255.
struct ArgumentCase {
    const char* program;
    std::vector<std::string> args;
    int exit_code;
    std::string out;  // found in standard output ("" : it is empty)
    std::string err;  // found in standard error ("" : it is empty)
};

const std::string Version = SpincloudVersion;
const std::string Usage = "usage: spincloud [--help | --version | OPTION...]\n";

TEST(CommandLine, HelpVersionAndAnythingElse)
{
    // The rows below build their expected text from the same macro and would follow it to any
    // value, so the number is pinned here and has to change with the version.
    ASSERT_EQ(Version, "1.0.0");
    // In the row with \x1b[2J the escape byte must come back as '?', so that the message cannot
    // clear the terminal it is printed on.
    const ArgumentCase cases[] = {
        {SPINCLOUD_PROGRAM, {"--version"}, 0, "spincloud " + Version + "\n", ""},
        {SPINCLOUD_PROGRAM, {"--help"}, 0, Usage, ""},
        {SPINCLOUD_PROGRAM, {"-h"}, 0, "bgi/EGAVGA.BGI\n  EGAVGA.BGI\n", ""},
        {SPINCLOUD_PROGRAM, {"--verbose"}, 2, "", "spincloud: unexpected argument '--verbose'\n" + Usage},
        {SPINCLOUD_PROGRAM, {"bgi"}, 2, "", "spincloud: unexpected argument 'bgi'\n" + Usage},
        {SPINCLOUD_PROGRAM, {""}, 2, "", "spincloud: unexpected argument ''\n" + Usage},
        {SPINCLOUD_PROGRAM, {"--version=2"}, 2, "", "unexpected argument '--version=2'"},
        {SPINCLOUD_PROGRAM, {"--help", "--version"}, 2, "", "unexpected argument '--version'"},
        {SPINCLOUD_PROGRAM, {"\x1b[2J"}, 2, "", "unexpected argument '?[2J'"},
        {SPINCLOUD_CAPTURE, {"--version"}, 0, "spincloud-capture " + Version + "\n", ""},
        {SPINCLOUD_CAPTURE, {"--version", "--frames", "3"}, 0, "spincloud-capture " + Version + "\n", ""},
        {SPINCLOUD_CAPTURE, {"--help"}, 0, "--version         the version\n", ""},
        {SPINCLOUD_CAPTURE, {"--version=1"}, 2, "", "--version takes no value"},
    };
    for (const ArgumentCase& c : cases) {
        ProcessRun run;
        run.args = {c.program};
        run.args.insert(run.args.end(), c.args.begin(), c.args.end());
        run.environment = {"DISPLAY", "WAYLAND_DISPLAY"};
        run.timeout_ms = 20000;
        const ProcessResult result = RunProcess(run);
        const std::string what = std::string(c.program) + " " + (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(result.exit_code, c.exit_code) << what << ": " << result.err;
        // find("") succeeds at position 0 of any text, so an empty expectation needs its own
        // comparison.
        if (c.out.empty())
            EXPECT_EQ(result.out, "") << what;
        else
            EXPECT_NE(result.out.find(c.out), std::string::npos) << what << ": " << result.out;
        if (c.err.empty())
            EXPECT_EQ(result.err, "") << what;
        else
            EXPECT_NE(result.err.find(c.err), std::string::npos) << what << ": " << result.err;
    }
}

TEST(CommandLine, TheStatisticsLineEndsWithTheVersion)
{
    TemporaryDirectory directory;
    directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = headless\nstats = on\n");
    ProcessRun run;
    run.args = {SPINCLOUD_PROGRAM};
    run.directory = directory.Path();
    run.signal_after_ms = 300;
    run.timeout_ms = 20000;
    const ProcessResult result = RunProcess(run);
    EXPECT_EQ(result.exit_code, 255);
    const std::string ending = " (version " + Version + ")\n";
    EXPECT_NE(result.err.find(" frames a second, seed "), std::string::npos) << result.err;
    // A shorter text would make the subtraction below wrap round and substr throw; for 1.0.0 the
    // ending is 17 characters long.
    ASSERT_GE(result.err.size(), ending.size()) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - ending.size()), ending) << result.err;
    EXPECT_EQ(result.err.rfind("spincloud: ", 0), 0u) << result.err;
}

// The executable copied into prefix/bin, as a package or `make install` puts it.
struct RelocatedProgram {
    TemporaryDirectory directory;
    // Members are initialised in the order they are declared: directory has to stay above this
    // line, which calls its Path().
    std::string program = directory.Path() + "/prefix/bin/spincloud";
    RelocatedProgram()
    {
        std::filesystem::create_directories(directory.Path() + "/prefix/bin");
        // The folder the program is started in; it stays empty, so neither bgi/EGAVGA.BGI nor
        // EGAVGA.BGI is found there.
        std::filesystem::create_directories(directory.Path() + "/elsewhere");
        std::filesystem::copy_file(SPINCLOUD_PROGRAM, program);
    }
    ProcessResult Run(int break_after_ms = -1) const
    {
        ProcessRun run;
        run.args = {program};
        run.directory = directory.Path() + "/elsewhere";
        // The configuration folder lies inside the temporary directory, so a driver file of the
        // user running the tests cannot be picked up.
        run.environment = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME=" + directory.Path() + "/config"};
        run.signal_after_ms = break_after_ms;
        run.timeout_ms = 20000;
        return RunProcess(run);
    }
};

TEST(CommandLine, AnInstalledProgramFindsItsOwnDriverFileFromAnyFolder)
{
    RelocatedProgram installed;
    installed.directory.Write("prefix/share/spincloud/EGAVGA.BGI", "spincloud-driver 1\ndisplay = headless\n");
    const ProcessResult result = installed.Run(300);
    EXPECT_EQ(result.exit_code, 255) << result.err;
    EXPECT_EQ(result.out, "^C\n");
    EXPECT_EQ(result.err, "");
}

TEST(CommandLine, StartedInItsBuildFolderTheProgramReadsTheCheckoutsDriverFile)
{
    // `cd build && ./spincloud`: no driver file in that folder; the checkout's is found from where
    // the program is, as an installed one finds its share/spincloud.
    TemporaryDirectory home;
    const std::filesystem::path program = SPINCLOUD_PROGRAM;
    // canonical throws when the checkout has no such file, and it resolves links and "..", which
    // is the spelling the messages below are compared with.
    const std::string checkouts = std::filesystem::canonical(SOURCE_FOLDER "/bgi/EGAVGA.BGI").string();
    ProcessRun run;
    run.args = {"./" + program.filename().string()};
    run.directory = program.parent_path().string();
    run.environment = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "HOME=" + home.Path()};
    run.timeout_ms = 20000;
    const ProcessResult started = RunProcess(run);
    EXPECT_EQ(started.exit_code, 1) << started.err;
    EXPECT_NE(started.err.find("spincloud: " + checkouts + ": display = auto found no display"), std::string::npos)
        << started.err;
    // The same run once more, now with --help: the blank line expected after the path makes the
    // checkout's file the last place in the list.
    run.args.push_back("--help");
    const ProcessResult help = RunProcess(run);
    EXPECT_NE(help.out.find("EGAVGA.BGI\n  " + checkouts + "\n\n"), std::string::npos) << help.out;
}

TEST(CommandLine, TheUsersDriverFileComesBeforeTheInstalledOne)
{
    RelocatedProgram installed;
    installed.directory.Write("prefix/share/spincloud/EGAVGA.BGI", "spincloud-driver 1\ndisplay = headless\n");
    // The two files differ in their display setting, so the outcome tells which one was read: auto
    // without a display exits with 1 and names its file, while headless would run on.
    installed.directory.Write("config/spincloud/EGAVGA.BGI", "spincloud-driver 1\ndisplay = auto\n");
    const ProcessResult result = installed.Run();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("spincloud: " + installed.directory.Path() +
                              "/config/spincloud/EGAVGA.BGI: display = auto found no display"),
              std::string::npos)
        << result.err;
}

TEST(CommandLine, WithNoDriverFileAnywhereTheErrorListsEveryPlaceTried)
{
    RelocatedProgram installed;
    const ProcessResult result = installed.Run();
    const std::string& root = installed.directory.Path();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "BGI Error: Graphics not initialized (use InitGraph)\n");
    // The whole text is compared, which also fixes the order of the search: the two names in the
    // current folder, the user's configuration, then the share folder beside the program's bin.
    EXPECT_EQ(result.err, "spincloud: no driver file: tried bgi/EGAVGA.BGI, EGAVGA.BGI, " + root +
                              "/config/spincloud/EGAVGA.BGI and " + root + "/prefix/share/spincloud/EGAVGA.BGI\n");
}

}  // namespace
