// The same pictures on processors without the x87's 80-bit format: spincloud-capture built by
// Debian's cross compilers for arm64 and riscv64 (`make cross`), run under qemu-user, gives the
// recorded runs' hashes, byte for byte the pages the x86-64 build draws.
#include "build_config.h"
#include "support/process.h"
#include "support/recorded_runs.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct Processor {
    const char* name;      // the folder under build/cross, the compiler's and qemu's prefix
    unsigned elf_machine;  // e_machine of its executables
};

const Processor Processors[] = {
    {"aarch64", 183},
    {"riscv64", 243},
};

std::string CaptureTool(const Processor& processor)
{
    return std::string(CROSS_FOLDER) + "/" + processor.name + "/spincloud-capture";
}

ProcessResult UnderQemu(const Processor& processor, std::vector<std::string> args)
{
    ProcessRun run;
    run.args = {std::string("qemu-") + processor.name, "-L", std::string("/usr/") + processor.name + "-linux-gnu",
                CaptureTool(processor)};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.timeout_ms = 240000;
    return RunProcess(run);
}

TEST(Cross, TheBuildsAreForTheirProcessorsWhoseLongDoubleIsNot80Bit)
{
    std::string version_line = "spincloud-capture ";
    version_line.append(SpincloudVersion).append("\n");
    for (const Processor& processor : Processors) {
        ASSERT_TRUE(std::filesystem::exists(CaptureTool(processor)))
            << CaptureTool(processor) << ": `make cross` builds it";
        const std::string header = ReadFile(CaptureTool(processor)).substr(0, 20);
        ASSERT_EQ(header.substr(0, 4), "\x7f"
                                       "ELF");
        EXPECT_EQ(static_cast<unsigned char>(header[18]) | static_cast<unsigned char>(header[19]) << 8,
                  processor.elf_machine)
            << processor.name;

        // The compiler's long double: IEEE quadruple (113-bit significand), not the x87's 64-bit one.
        ProcessRun compiler;
        compiler.args = {"sh", "-c",
                         std::string(processor.name) +
                             "-linux-gnu-g++ -dM -E -x c++ /dev/null | grep __LDBL_MANT_DIG__"};
        EXPECT_EQ(RunProcess(compiler).out, "#define __LDBL_MANT_DIG__ 113\n") << processor.name;

        const ProcessResult version = UnderQemu(processor, {"--version"});
        EXPECT_EQ(version.exit_code, 0) << processor.name << ": " << version.err;
        EXPECT_EQ(version.out, version_line) << processor.name;
    }
}

TEST(Cross, WholeRunsMatchTheRecordedRunsUnderQemu)
{
    for (const Processor& processor : Processors) {
        ASSERT_TRUE(std::filesystem::exists(CaptureTool(processor)))
            << CaptureTool(processor) << ": `make cross` builds it";
        for (const RecordedRun& run : RecordedRuns) {
            const ProcessResult result =
                UnderQemu(processor, {"--seed", run.seed, "--frames", run.frames, "--out", "-"});
            ASSERT_EQ(result.exit_code, 0) << processor.name << ": " << result.err;
            EXPECT_EQ(result.out.size(), std::stoul(run.frames) * 640 * 350) << processor.name;
            EXPECT_EQ(Fnv1a(result.out), run.hash)
                << processor.name << " seed " << run.seed << std::hex << " hash 0x" << Fnv1a(result.out);
        }
    }
}

}  // namespace
