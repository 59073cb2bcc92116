// scripts/run-tests, the script behind `make test` and `make check`, on every way out: a step
// that cannot configure, build or run its tests is named and counted, the run ends on the summary
// line, and its exit code says whether anything failed. A cmake and a ctest that do as each case
// says stand in for the real ones.
#include "support/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct RunCase {
    const char* what;
    std::string cmake;  // the stand-in's body: "$1" is its first argument
    std::string ctest;
    std::vector<std::string> steps;
    int exit_code;
    std::vector<std::string> says;  // lines of standard output, the summary last
    std::vector<std::pair<std::string, std::string>> more_tools = {};  // other stand-ins: name, body
};

// A Debian with every package installed but mlterm, which its registry lacks.
const std::vector<std::pair<std::string, std::string>> WithoutMlterm = {
    {"dpkg-query", "case \"$*\" in *mlterm*) exit 1 ;; esac; echo 'install ok installed'"},
    {"apt-get", "case \"$*\" in *mlterm*) echo \"E: Package 'mlterm' has no installation candidate\" >&2; exit 100 ;; esac"},
    {"sudo", "exec \"$@\""},
};

const std::string Passes = "exit 0";
const std::string ListsPresets = "if [ \"$1\" = --list-presets ]; then echo '  \"default\"'; exit 0; fi\n";
// A ctest that runs one test, which passes (or fails), and writes its JUnit file as ctest does.
std::string CtestWithOneTest(const char* status)
{
    return ListsPresets + "while [ $# -gt 0 ]; do [ \"$1\" = --output-junit ] && out=$2; shift; done\n"
                          "printf '<testsuite><testcase name=\"One.Test\" status=\"" +
           status + "\">" + (std::string(status) == "fail" ? "<failure message=\"x\"/>" : "") +
           "</testcase></testsuite>' > \"$out\"\n" + (std::string(status) == "fail" ? "exit 8" : "exit 0");
}

TEST(RunTests, EveryWayOutEndsOnTheSummaryLine)
{
    const RunCase cases[] = {
        {"configure fails", "[ \"$1\" = --preset ] && exit 1; exit 0", ListsPresets, {"preset default"}, 1,
         {"failed  default: configure failed", "tests: 0 passed, 1 failed, 0 skipped"}},
        {"build fails", "[ \"$1\" = --build ] && exit 2; exit 0", ListsPresets, {"preset default"}, 1,
         {"failed  default: build failed", "tests: 0 passed, 1 failed, 0 skipped"}},
        {"ctest fails without results", Passes, ListsPresets + "exit 9", {"preset default"}, 1,
         {"failed  default: ctest --preset default failed", "tests: 0 passed, 1 failed, 0 skipped"}},
        {"a test fails", Passes, CtestWithOneTest("fail"), {"preset default"}, 1,
         {"failed  default: One.Test", "tests: 0 passed, 1 failed, 0 skipped"}},
        {"one step fails, the next still runs", "[ \"$2\" = scalar ] && exit 1; exit 0", CtestWithOneTest("run"),
         {"preset scalar", "preset default"}, 1, {"failed  scalar: configure failed", "tests: 1 passed, 1 failed, 0 skipped"}},
        {"an unknown step", Passes, ListsPresets, {"presets default"}, 1,
         {"failed  presets: no such step failed", "tests: 0 passed, 1 failed, 0 skipped"}},
        {"everything passes", Passes, CtestWithOneTest("run"), {"preset default"}, 0, {"tests: 1 passed, 0 failed, 0 skipped"}},
        {"a test tool the release lacks", Passes, CtestWithOneTest("run"), {"deps --check", "preset default"}, 0,
         {"skipped deps: mlterm: mlterm could not be installed here: the tests that need it skip",
          "tests: 1 passed, 0 failed, 1 skipped"},
         WithoutMlterm},
        {"no root for the other release", Passes, CtestWithOneTest("run"), {"release", "preset default"}, 0,
         {": make check: no throw-away root can be made here: needs root, for mmdebstrap and chroot",
          "tests: 1 passed, 0 failed, 1 skipped"},
         {{"id", "echo 1000"}}},
    };
    for (const RunCase& c : cases) {
        TemporaryDirectory folder;
        folder.Write("bin/cmake", "#!/bin/sh\n" + c.cmake + "\n");
        folder.Write("bin/ctest", "#!/bin/sh\n" + c.ctest + "\n");
        for (const auto& [name, body] : c.more_tools)
            folder.Write("bin/" + name, "#!/bin/sh\n" + body + "\n");
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path() + "/bin"))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all);
        ProcessRun run;
        run.args = {"bash", SOURCE_FOLDER "/scripts/run-tests"};
        run.args.insert(run.args.end(), c.steps.begin(), c.steps.end());
        run.environment = {"PATH=" + folder.Path() + "/bin:" + std::getenv("PATH"),
                           "SPINCLOUD_TEST_RESULTS=" + folder.Path() + "/results", "MAKEFLAGS", "MAKELEVEL"};
        run.timeout_ms = 60000;
        const ProcessResult result = RunProcess(run);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.what << ":\n" << result.out << result.err;
        for (const std::string& line : c.says)
            EXPECT_NE(result.out.find(line + "\n"), std::string::npos) << c.what << ": no '" << line << "' in\n"
                                                                         << result.out;
        const std::string& last = c.says.back();
        ASSERT_GE(result.out.size(), last.size() + 1) << c.what;
        EXPECT_EQ(result.out.substr(result.out.size() - last.size() - 1), last + "\n") << c.what << ": the last line";
    }
}

// The processes whose environment holds `mark`.
std::vector<std::string> ProcessesMarked(const std::string& mark)
{
    std::vector<std::string> marked;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string environment = ReadFile(entry.path().string() + "/environ");
        if (environment.find(mark + '\0') != std::string::npos || environment.rfind(mark, 0) == 0)
            marked.push_back(entry.path().filename().string() + " " + ReadFile(entry.path().string() + "/comm"));
    }
    return marked;
}

// A script that measures leaves none of what it started running: the X server, the program.
TEST(MeasureScripts, TheWindowsCpuLeavesNothingRunning)
{
    TemporaryDirectory folder;
    const std::string mark = "SPINCLOUD_MEASURED_BY=" + folder.Path();
    ProcessRun run;
    run.args = {"bash", SOURCE_FOLDER "/scripts/measure-window-cpu", "1", "sharp", SPINCLOUD_PROGRAM};
    run.environment = {mark};
    const ProcessResult result = RunProcess(run);
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("\nwindow sharp "), std::string::npos) << result.out;
    EXPECT_EQ(ProcessesMarked(mark), std::vector<std::string>{});
}

}  // namespace
