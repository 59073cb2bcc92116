// `cmake --install` (what `make install` runs) into a DESTDIR: the files a user or a distribution
// gets, checked by the tools desktops and distributions check them with, then `make uninstall`.
#include "build_config.h"
#include "support/installed_files.h"
#include "support/process.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace {

// Paths come back relative to the folder and sorted, because a directory iterator promises no
// order and the tests compare whole lists. Folders themselves are left out, so a tree of empty
// folders gives an empty list too. The iterator throws on a missing folder, so that case returns
// the empty list first, which is what a test wants once everything has been removed.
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

// Runs one tool with a limit of a minute and leaves the exit code and both outputs for the caller
// to judge. A test that needs a working folder or another limit fills in a ProcessRun itself.
ProcessResult RunTool(std::vector<std::string> args, std::vector<std::string> environment = {})
{
    ProcessRun run;
    run.args = std::move(args);
    run.environment = std::move(environment);
    run.timeout_ms = 60000;
    return RunProcess(run);
}

// One validator's command and its expected words. The test joins standard output and standard
// error before comparing, so with the default empty `says` a mere warning fails the row even when
// the tool exits with 0.
struct Check {
    const char* what;
    std::vector<std::string> args;  // "@" stands for the prefix inside DESTDIR
    std::string says = "";          // all it prints: nothing but this
};

// Googletest builds a new fixture for each test, so each TEST_F starts from its own fresh install
// in its own folder and may remove files without upsetting the next. What they share is the build
// folder they install from.
class Installed : public testing::Test {
protected:
    void SetUp() override
    {
        // CMake puts DESTDIR in front of the absolute prefix, so a program goes to <temporary
        // folder>/usr/local/bin and the machine's own /usr/local stays as it is.
        const ProcessResult install = RunTool({CMAKE_COMMAND, "--install", BUILD_FOLDER, "--prefix", "/usr/local"},
                                              {"DESTDIR=" + destdir_.Path()});
        // A fatal failure in SetUp keeps the test's body from running, so no test goes on to
        // examine a half-made install.
        ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
    }
    // The folder the files really lie in, as against the /usr/local the install was told: with a
    // DESTDIR of /tmp/x this is /tmp/x/usr/local.
    std::string Prefix() const { return destdir_.Path() + "/usr/local"; }
    // Puts Prefix() in place of the first '@' of each argument; a second one in the same argument
    // would stay. The '@' may stand anywhere, since the `sh -c` rows hold it in the middle of a
    // command. The arguments are a copy, so the const tables can be passed straight in.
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
    // The count is taken over all of DESTDIR and the list only under the prefix. Together they
    // show that no file landed outside /usr/local. InstalledFiles has to be in sorted order, as
    // FilesUnder returns its list sorted.
    EXPECT_EQ(FilesUnder(destdir_.Path()).size(), InstalledFiles.size());
    EXPECT_EQ(FilesUnder(Prefix()), InstalledFiles);
    EXPECT_EQ(ReadFile(Prefix() + "/share/spincloud/EGAVGA.BGI"), ReadFile(SOURCE_FOLDER "/bgi/EGAVGA.BGI"));
    // The licence is in the copyright file (Debian's form: each line indented by one space).
    const std::string copyright = ReadFile(Prefix() + "/share/doc/spincloud/copyright");
    const std::string licence = ReadFile(SOURCE_FOLDER "/LICENSE");
    // Walks the licence line by line from the permission paragraph on. The last line may lack a
    // newline: `end` is then the size of the text, and the next start, one past it, ends the loop.
    for (size_t start = licence.find("Permission is hereby granted"), end; start < licence.size(); start = end + 1) {
        end = std::min(licence.find('\n', start), licence.size());
        const std::string line = licence.substr(start, end - start);
        if (!line.empty()) {
            // The newline and space before the text and the newline after it make this a match of
            // one whole indented line, so a line that was cut short or run into another is not
            // found.
            EXPECT_NE(copyright.find("\n " + line + "\n"), std::string::npos) << line;
        }
    }
    // The execute bit for others is the one that counts for a system-wide install: without it only
    // the owner or the group could start the programs.
    for (const char* program : {"bin/spincloud", "bin/spincloud-capture"}) {
        const auto permissions = std::filesystem::status(Prefix() + "/" + program).permissions();
        EXPECT_NE(permissions & std::filesystem::perms::others_exec, std::filesystem::perms::none) << program;
    }
}

// What a clean validation of the metadata prints. The metadata names its developer as AppStream
// 1.0 asks (`<developer>`); AppStream 0.16 (Debian 12) knows no such element and says so, in one
// note of its own, and in nothing else.
std::string MetadataValidated()
{
    const std::string version = RunTool({"appstreamcli", "--version"}).out;
    // Any version that does not start with "0." is expected to give the clean result.
    if (version.find("AppStream version: 0.") == std::string::npos)
        return "\u2714 Validation was successful.\n";
    const std::string metadata = ReadFile(SOURCE_FOLDER "/data/io.github.spincloud.spincloud.metainfo.xml");
    const size_t line = std::count(metadata.begin(), metadata.begin() + metadata.find("<developer "), '\n') + 1;
    return "I: io.github.spincloud.spincloud:" + std::to_string(line) +
           ": unknown-tag developer\n\n\u2714 Validation was successful: infos: 1\n";
}

// Each row has to end with exit code 0 and print exactly the text it names.
TEST_F(Installed, TheValidatorsAcceptTheDesktopEntryTheMetadataAndTheManualPages)
{
    // The groff rows format the page and throw the result away (-z) with every warning on (-ww).
    // In the man rows the order of the redirections matters: `2>&1 >/dev/null` first sends the
    // warnings to the captured output and then discards the formatted page. The other way round
    // both would vanish and the row could never fail on a warning.
    const Check checks[] = {
        {"desktop entry", {"desktop-file-validate", "@/share/applications/spincloud.desktop"}},
        {"AppStream metadata",
         {"appstreamcli", "validate", "--no-net", "--pedantic",
          "@/share/metainfo/io.github.spincloud.spincloud.metainfo.xml"},
         MetadataValidated()},
        {"spincloud.1", {"sh", "-c", "zcat @/share/man/man1/spincloud.1.gz | groff -ww -z -t -man 2>&1"}},
        {"spincloud-capture.1",
         {"sh", "-c", "zcat @/share/man/man1/spincloud-capture.1.gz | groff -ww -z -t -man 2>&1"}},
        {"man spincloud",
         {"sh", "-c", "MANWIDTH=80 man --warnings -l @/share/man/man1/spincloud.1.gz 2>&1 >/dev/null"}},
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

// The pages are read as `man` shows them, so a phrase counts only if it survives formatting. The
// paths in `says` are those a user sees after installation, without DESTDIR, which is why only the
// page's own path goes through WithPrefix.
TEST_F(Installed, TheManualPagesTellTheKeysExitCodesFilesAndExamples)
{
    const ManualCase cases[] = {
        {"@/share/man/man1/spincloud.1.gz",
         {"spincloud 1.0.0", "THE DRIVER FILE", "display = auto", "aspect = crt", "scale = auto",
          "integer_scaling = off", "timing = vga", "stats = off", "colours = auto", "EXIT STATUS", "FILES", "EXAMPLES",
          "~/.config/spincloud/EGAVGA.BGI", "/usr/local/share/spincloud/EGAVGA.BGI"}},
        {"@/share/man/man1/spincloud-capture.1.gz",
         {"spincloud 1.0.0", "--out", "--seed", "--frames", "--scale", "--aspect", "--version", "EXIT STATUS",
          "EXAMPLES", "--out demo.gif"}},
    };
    for (const ManualCase& c : cases) {
        // The width of 200 columns keeps `man` from breaking a long path or phrase over two lines,
        // where the plain search below would miss it. With `cat` as the pager the text goes
        // straight to the captured output.
        const ProcessResult result =
            RunTool(WithPrefix({"man", "-l", c.page}), {"MANWIDTH=200", "MANPAGER=cat", "MAN_KEEP_FORMATTING"});
        ASSERT_EQ(result.exit_code, 0) << result.err;
        for (const std::string& text : c.says)
            EXPECT_NE(result.out.find(text), std::string::npos) << c.page << " lacks " << text;
    }
}

// Checks the pixels as well as the header, so an icon of the right size that is blank or filled
// all over still fails.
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
        // The format has to be set between the two libpng calls: the first fills in the file's own
        // format, and the second converts to the one found here. PNG_IMAGE_SIZE depends on it too,
        // so the buffer is sized afterwards, at one byte a pixel: 256 bytes for the 16 by 16 icon.
        image.format = PNG_FORMAT_GRAY;
        std::vector<uint8_t> grey(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) << image.message;
        // Pixels brighter than 64 count as lit, and their number must lie between a fiftieth and a
        // half of the area. For 16 by 16 that is more than 5 and fewer than 128 of 256; for 256 by
        // 256, more than 1310 and fewer than 32768.
        const long lit = std::count_if(grey.begin(), grey.end(), [](uint8_t v) { return v > 64; });
        EXPECT_GT(lit, size * size / 50) << size << ": the cloud shows";
        EXPECT_LT(lit, size * size / 2) << size << ": on a dark ground";
        // At least one point keeps full white at each size, so scaling down has not dimmed the
        // whole picture.
        EXPECT_EQ(*std::max_element(grey.begin(), grey.end()), 255) << size;
    }
}

TEST_F(Installed, TheInstalledProgramsRunFromAnyFolder)
{
    // Serves as both HOME and the working folder, so whatever the programs leave behind in either
    // shows up in the list at the end.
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
    // The message names the driver file under the temporary prefix: the program found the copy
    // installed beside it, although the install was told /usr/local.
    EXPECT_NE(demo.err.find("spincloud: " + Prefix() + "/share/spincloud/EGAVGA.BGI: display = auto found no display"),
              std::string::npos)
        << demo.err;

    // The same ProcessRun is used again, so the capture runs in the same folder and also without a
    // display. The relative "two.png" therefore lands in `home`, and finding it alone there shows
    // that the demo before it left no file either.
    run.args = {Prefix() + "/bin/spincloud-capture", "--seed", "0x1234", "--frames", "2", "--out", "two.png"};
    const ProcessResult capture = RunProcess(run);
    EXPECT_EQ(capture.exit_code, 0) << capture.err;
    EXPECT_EQ(home.Files(), std::vector<std::string>{"two.png"});
}

TEST_F(Installed, UninstallRemovesEveryFile)
{
    // `make uninstall` works from the install_manifest.txt in the build folder, which each install
    // writes anew. It therefore has to follow this fixture's own install with no other in between,
    // and needs the same DESTDIR, as the manifest lists paths without it.
    const ProcessResult uninstall =
        RunTool({"make", "-C", SOURCE_FOLDER, "uninstall", "BUILD=" BUILD_FOLDER, "DESTDIR=" + destdir_.Path()});
    ASSERT_EQ(uninstall.exit_code, 0) << uninstall.out << uninstall.err;
    EXPECT_EQ(FilesUnder(destdir_.Path()), std::vector<std::string>{});
    // FilesUnder does not see empty folders, so the program's own two are checked by name.
    EXPECT_FALSE(std::filesystem::exists(Prefix() + "/share/spincloud"));
    EXPECT_FALSE(std::filesystem::exists(Prefix() + "/share/doc/spincloud"));
}

// `make install-strip`: the programs without symbols, debugging information or the compilers'
// notes, as a package has them, and still working.
TEST(InstallStrip, TheProgramsAreStrippedAndRun)
{
    TemporaryDirectory destdir;
    const ProcessResult install = RunTool({CMAKE_COMMAND, "--install", BUILD_FOLDER, "--prefix", "/usr/local", "--strip"},
                                          {"DESTDIR=" + destdir.Path()});
    ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
    for (const char* program : {"spincloud", "spincloud-capture"}) {
        const std::string file = destdir.Path() + "/usr/local/bin/" + program;
        const ProcessResult sections = RunTool({"readelf", "--section-headers", "--wide", file});
        ASSERT_EQ(sections.exit_code, 0) << sections.err;
        // The spaces around each name make it match a whole column of readelf's table: " .note "
        // does not match a section such as .note.gnu.build-id, which may stay.
        for (const char* section : {" .symtab ", " .debug_info ", " .comment ", " .note "})
            EXPECT_EQ(sections.out.find(section), std::string::npos) << program << " keeps" << section;
        // Only the installed copy is stripped, so the program in the build folder serves as the
        // larger one to compare with.
        EXPECT_LT(std::filesystem::file_size(file), std::filesystem::file_size(std::string(BUILD_FOLDER) + "/" + program))
            << program;
        const ProcessResult version = RunTool({file, "--version"});
        EXPECT_EQ(version.exit_code, 0) << program << ": " << version.err;
        EXPECT_EQ(version.out, std::string(program) + " " + SpincloudVersion + "\n");
    }
}

// `make install`, `make install-strip` and `make uninstall` hand PREFIX, DESTDIR and BUILD to
// cmake whole, spaces and quotes alike, and run nothing else: a cmake that writes down its
// arguments stands in for the real one. (A `$` is make's own: `$$` passes one.)
TEST(MakeInstall, PrefixAndDestdirReachCmakeAsTheyAreWritten)
{
    TemporaryDirectory folder;
    folder.Write("bin/cmake", "#!/bin/sh\n{ printf 'DESTDIR=%s\\n' \"$DESTDIR\"; for a; do printf '%s\\n' \"$a\"; done; } >> \"$0.log\"\n");
    std::filesystem::permissions(folder.Path() + "/bin/cmake", std::filesystem::perms::owner_all);
    const std::string planted = folder.Path() + "/ran";
    struct Case {
        std::string prefix, destdir;
    };
    // The second DESTDIR holds a semicolon, backticks and both kinds of quote. If a shell ever
    // read it as code, `touch` would create the `planted` file that the last check looks for.
    const Case cases[] = {
        {"/opt/my apps", folder.Path() + "/stage dir"},
        {"/opt/it's \"here\"", "/tmp/a b; touch " + planted + " `touch " + planted + "` 'x' \"y\""},
    };
    const std::string build = folder.Path() + "/build dir";
    for (const Case& c : cases) {
        for (const char* target : {"install", "install-strip", "uninstall"}) {
            // The script appends, so the log is removed before each target; otherwise a line left
            // by the one before could satisfy the checks.
            std::filesystem::remove(folder.Path() + "/bin/cmake.log");
            ProcessRun make;
            make.args = {"make", "-C", SOURCE_FOLDER, target, "PREFIX=" + c.prefix, "DESTDIR=" + c.destdir, "BUILD=" + build};
            make.environment = {"PATH=" + folder.Path() + "/bin:" + std::getenv("PATH"), "MAKEFLAGS", "MAKELEVEL"};
            make.timeout_ms = 120000;
            const ProcessResult made = RunProcess(make);
            EXPECT_EQ(made.exit_code, 0) << target << ": " << made.out << made.err;
            const std::string log = ReadFile(folder.Path() + "/bin/cmake.log");
            const std::string destdir = "DESTDIR=" + c.destdir + "\n";
            if (std::string(target) == "uninstall") {
                // DESTDIR is the first line of each logged call, so the text straight after it is
                // that call's first argument. An uninstall has to begin with the manifest's path
                // and then -P, cmake's script mode.
                EXPECT_NE(log.find(destdir + "-DMANIFEST=" + build + "/install_manifest.txt\n-P\n"), std::string::npos)
                    << log;
            } else {
                // Both install targets configure the build folder with the prefix and then install
                // from it, so the log holds two kinds of call, and DESTDIR has to reach the
                // installing one.
                EXPECT_NE(log.find("\n-B\n" + build + "\n"), std::string::npos) << log;
                EXPECT_NE(log.find("\n-DCMAKE_INSTALL_PREFIX=" + c.prefix + "\n"), std::string::npos) << log;
                EXPECT_NE(log.find(destdir + "--install\n" + build + "\n"), std::string::npos) << log;
            }
        }
    }
    EXPECT_FALSE(std::filesystem::exists(planted)) << "a command in DESTDIR was run";
}

// The install rules and `make uninstall` with a prefix and a DESTDIR that hold spaces.
TEST(MakeInstall, APrefixAndADestdirWithSpaces)
{
    TemporaryDirectory folder;
    const std::string destdir = folder.Path() + "/stage dir";
    const ProcessResult install =
        RunTool({CMAKE_COMMAND, "--install", BUILD_FOLDER, "--prefix", "/opt/my apps"}, {"DESTDIR=" + destdir});
    ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
    EXPECT_EQ(FilesUnder(destdir + "/opt/my apps"), InstalledFiles);
    // Starts the program from its path with a space in it, before the uninstall takes it away.
    const ProcessResult capture = RunTool({destdir + "/opt/my apps/bin/spincloud-capture", "--version"});
    EXPECT_EQ(capture.exit_code, 0) << capture.err;
    ProcessRun uninstall;
    uninstall.args = {"make", "-C", SOURCE_FOLDER, "uninstall", "BUILD=" BUILD_FOLDER, "DESTDIR=" + destdir};
    uninstall.environment = {"MAKEFLAGS", "MAKELEVEL"};
    const ProcessResult removed = RunProcess(uninstall);
    ASSERT_EQ(removed.exit_code, 0) << removed.out << removed.err;
    EXPECT_EQ(FilesUnder(destdir), std::vector<std::string>{});
}

}  // namespace
