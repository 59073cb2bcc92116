// `cmake --install` (what `make install` runs) into a DESTDIR: the files a user or a distribution
// gets, checked by the tools desktops and distributions check them with, then `make uninstall`.
#include "build_config.h"
#include "support/installed_files.h"
#include "support/process.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>

namespace {

std::vector<std::string> FilesUnder(const std::string& folder)
{
    std::vector<std::string> files;
    if (!std::filesystem::exists(folder))
        return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

ProcessResult RunTool(std::vector<std::string> args, std::vector<std::string> environment = {})
{
    ProcessRun run;
    run.args = std::move(args);
    run.environment = std::move(environment);
    run.timeout_ms = 60000;
    return RunProcess(run);
}

struct Check {
    const char* what;
    std::vector<std::string> args;  // "@" stands for the prefix inside DESTDIR
    std::string says = "";          // all it prints: nothing but this
};

class Installed : public testing::Test {
protected:
    void SetUp() override
    {
        const ProcessResult install = RunTool({CMAKE_COMMAND, "--install", BUILD_FOLDER, "--prefix", "/usr/local"},
                                              {"DESTDIR=" + destdir_.Path()});
        ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
    }
    std::string Prefix() const { return destdir_.Path() + "/usr/local"; }
    std::vector<std::string> WithPrefix(std::vector<std::string> args) const
    {
        for (std::string& arg : args)
            if (arg.find('@') != std::string::npos)
                arg.replace(arg.find('@'), 1, Prefix());
        return args;
    }

    TemporaryDirectory destdir_;
};

TEST_F(Installed, EveryFileInItsPlaceAndNothingElse)
{
    EXPECT_EQ(FilesUnder(destdir_.Path()).size(), InstalledFiles.size());
    EXPECT_EQ(FilesUnder(Prefix()), InstalledFiles);
    EXPECT_EQ(ReadFile(Prefix() + "/share/spincloud/EGAVGA.BGI"), ReadFile(SOURCE_FOLDER "/bgi/EGAVGA.BGI"));
    EXPECT_EQ(ReadFile(Prefix() + "/share/doc/spincloud/LICENSE"), ReadFile(SOURCE_FOLDER "/LICENSE"));
    for (const char* program : {"bin/spincloud", "bin/spincloud-capture"}) {
        const auto permissions = std::filesystem::status(Prefix() + "/" + program).permissions();
        EXPECT_NE(permissions & std::filesystem::perms::others_exec, std::filesystem::perms::none) << program;
    }
}

TEST_F(Installed, TheValidatorsAcceptTheDesktopEntryTheMetadataAndTheManualPages)
{
    const Check checks[] = {
        {"desktop entry", {"desktop-file-validate", "@/share/applications/spincloud.desktop"}},
        {"AppStream metadata",
         {"appstreamcli", "validate", "--no-net", "--pedantic",
          "@/share/metainfo/io.github.spincloud.spincloud.metainfo.xml"},
         "\u2714 Validation was successful.\n"},
        {"spincloud.6", {"sh", "-c", "zcat @/share/man/man6/spincloud.6.gz | groff -ww -z -t -man 2>&1"}},
        {"spincloud-capture.1",
         {"sh", "-c", "zcat @/share/man/man1/spincloud-capture.1.gz | groff -ww -z -t -man 2>&1"}},
        {"man spincloud",
         {"sh", "-c", "MANWIDTH=80 man --warnings -l @/share/man/man6/spincloud.6.gz 2>&1 >/dev/null"}},
        {"man spincloud-capture",
         {"sh", "-c", "MANWIDTH=80 man --warnings -l @/share/man/man1/spincloud-capture.1.gz 2>&1 >/dev/null"}},
    };
    for (const Check& check : checks) {
        const ProcessResult result = RunTool(WithPrefix(check.args));
        EXPECT_EQ(result.exit_code, 0) << check.what << ": " << result.out << result.err;
        EXPECT_EQ(result.out + result.err, check.says) << check.what << ": warnings";
    }
}

struct ManualCase {
    const char* page;
    std::vector<std::string> says;
};

TEST_F(Installed, TheManualPagesTellTheKeysExitCodesFilesAndExamples)
{
    const ManualCase cases[] = {
        {"@/share/man/man6/spincloud.6.gz",
         {"spincloud 1.0.0", "THE DRIVER FILE", "display = auto", "aspect = crt", "scale = auto",
          "integer_scaling = off", "timing = vga", "stats = off", "colours = auto", "EXIT STATUS", "FILES", "EXAMPLES",
          "~/.config/spincloud/EGAVGA.BGI", "/usr/local/share/spincloud/EGAVGA.BGI"}},
        {"@/share/man/man1/spincloud-capture.1.gz",
         {"spincloud 1.0.0", "--out", "--seed", "--frames", "--scale", "--aspect", "--version", "EXIT STATUS",
          "EXAMPLES", "--out demo.gif"}},
    };
    for (const ManualCase& c : cases) {
        const ProcessResult result =
            RunTool(WithPrefix({"man", "-l", c.page}), {"MANWIDTH=200", "MANPAGER=cat", "MAN_KEEP_FORMATTING"});
        ASSERT_EQ(result.exit_code, 0) << result.err;
        for (const std::string& text : c.says)
            EXPECT_NE(result.out.find(text), std::string::npos) << c.page << " lacks " << text;
    }
}

TEST_F(Installed, TheIconsHaveTheirSizesAndShowThePoints)
{
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::string path = Prefix() + "/share/icons/hicolor/" + std::to_string(size) + "x" +
                                 std::to_string(size) + "/apps/spincloud.png";
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path << ": " << image.message;
        EXPECT_EQ(image.width, static_cast<png_uint_32>(size));
        EXPECT_EQ(image.height, static_cast<png_uint_32>(size));
        image.format = PNG_FORMAT_GRAY;
        std::vector<uint8_t> grey(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) << image.message;
        const long lit = std::count_if(grey.begin(), grey.end(), [](uint8_t v) { return v > 64; });
        EXPECT_GT(lit, size * size / 50) << size << ": the cloud shows";
        EXPECT_LT(lit, size * size / 2) << size << ": on a dark ground";
        EXPECT_EQ(*std::max_element(grey.begin(), grey.end()), 255) << size;
    }
}

TEST_F(Installed, TheInstalledProgramsRunFromAnyFolder)
{
    TemporaryDirectory home;
    const std::vector<std::string> no_display = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME",
                                                 "HOME=" + home.Path()};
    const ProcessResult version = RunTool({Prefix() + "/bin/spincloud", "--version"});
    EXPECT_EQ(version.out, std::string("spincloud ") + SpincloudVersion + "\n");

    ProcessRun run;
    run.args = {Prefix() + "/bin/spincloud"};
    run.directory = home.Path();
    run.environment = no_display;
    const ProcessResult demo = RunProcess(run);
    EXPECT_EQ(demo.exit_code, 1);
    EXPECT_NE(demo.err.find("spincloud: " + Prefix() + "/share/spincloud/EGAVGA.BGI: display = auto found no display"),
              std::string::npos)
        << demo.err;

    run.args = {Prefix() + "/bin/spincloud-capture", "--seed", "0x1234", "--frames", "2", "--out", "two.png"};
    const ProcessResult capture = RunProcess(run);
    EXPECT_EQ(capture.exit_code, 0) << capture.err;
    EXPECT_EQ(home.Files(), std::vector<std::string>{"two.png"});
}

TEST_F(Installed, UninstallRemovesEveryFile)
{
    const ProcessResult uninstall =
        RunTool({"make", "-C", SOURCE_FOLDER, "uninstall", "BUILD=" BUILD_FOLDER, "DESTDIR=" + destdir_.Path()});
    ASSERT_EQ(uninstall.exit_code, 0) << uninstall.out << uninstall.err;
    EXPECT_EQ(FilesUnder(destdir_.Path()), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(Prefix() + "/share/spincloud"));
    EXPECT_FALSE(std::filesystem::exists(Prefix() + "/share/doc/spincloud"));
}

}  // namespace
