// The native Windows build of `make windows` (MinGW-w64), run under Wine: the capture tool writes
// the native tool's bytes, and the programs in the zip work as a Windows user meets them, the
// window and the screensaver in a private X server. Every test uses the one Wine prefix that
// the fixture WinePrefix makes for the run.
#include "build_config.h"
#include "support/crt_fixture.h"
#include "support/png_file.h"
#include "support/process.h"
#include "support/recorded_runs.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The build folder that every Wine run and file check below starts from. WINDOWS_FOLDER comes in
// as a macro, as do WINE_PREFIX, SOURCE_FOLDER and SPINCLOUD_CAPTURE.
const std::string Folder = WINDOWS_FOLDER;
// Serves twice: with ".zip" added it is the archive's file name, and with "/" added it is the one
// top folder inside the archive, so a change of version changes both together.
const std::string ZipName = std::string("spincloud-") + SpincloudVersion + "-windows-x86_64";

// Runs a host command with ProcessRun's own defaults, without Wine's environment. The arguments
// are passed as a list, so a caller that needs shell syntax names `sh -c` itself, as WineInstalled
// does.
ProcessResult Shell(const std::vector<std::string>& args)
{
    ProcessRun run;
    run.args = args;
    return RunProcess(run);
}

// `command -v` is built into the shell, hence the `sh -c`; it exits with 0 only if it finds wine
// on the PATH. The answer is not kept, so every use of the macro below asks again.
bool WineInstalled() { return Shell({"sh", "-c", "command -v wine"}).exit_code == 0; }

// A macro and not a function, because GTEST_SKIP and ASSERT_TRUE return from the function they
// stand in: here that must be the test itself, or SetUp. The order matters too: a machine without
// Wine skips, while a machine with Wine but no build fails. The do/while makes the whole a single
// statement that takes a semicolon.
#define REQUIRE_WINE_AND_BUILD()                                                                               \
    do {                                                                                                       \
        if (!WineInstalled())                                                                                  \
            GTEST_SKIP() << "wine is not installed (scripts/install-deps --test installs it)";                 \
        ASSERT_TRUE(std::filesystem::exists(Folder + "/spincloud.exe")) << Folder << ": `make windows` builds it"; \
    } while (false)

// The runtime folder a desktop session gives its programs (XDG_RUNTIME_DIR), without which Wine
// 10 writes a line of its own before the program's output.
std::string RuntimeFolder()
{
    // Joined by the preprocessor, so WINE_PREFIX must be a string literal. The folder lies beside
    // the prefix, not in it, and making it again on each call is harmless, as create_directories
    // accepts one that exists.
    const std::string folder = WINE_PREFIX "-runtime";
    std::filesystem::create_directories(folder);
    // Replaces the permissions rather than adding to them, which leaves 0700: the XDG rules want a
    // runtime folder that only its owner can enter.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return folder;
}

// `program` of the build under Wine, on `display` (none: ""), from `directory`.
ProcessRun UnderWine(const std::string& program, std::vector<std::string> args, const std::string& display = "",
                     const std::string& directory = "")
{
    ProcessRun run;
    run.args = {"wine", Folder + "/" + program};
    run.args.insert(run.args.end(), args.begin(), args.end());
    // With no display given, the list holds the bare name DISPLAY, without a value. The zip's test
    // depends on this when it expects the program to report that it found no display.
    run.environment = {"WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all", display.empty() ? "DISPLAY" : "DISPLAY=" + display,
                       "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + RuntimeFolder()};
    run.directory = directory;
    run.timeout_ms = 240000;
    return run;
}

// Reads an unsigned number of `size` bytes, lowest byte first, as PE files store them; `size` is
// at most 4, the width of the result. It goes from the last byte down: for the bytes 64 86 the
// value is 0x86, then 0x86 << 8 | 0x64 = 0x8664. The cast keeps a byte of 0x80 or more from being
// extended with sign bits, and at() throws past the end, so a truncated image fails the test.
uint32_t Little(const std::string& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<size_t>(i)));
    return value;
}

// Reads the PE headers straight from the files, then asks the cross compiler for the size of its
// long double, and at last starts the two .exe programs under Wine. The screensaver is checked by
// its headers only, as its command line differs.
TEST(Windows, TheProgramsAreX86_64WindowsProgramsWhoseLongDoubleIsTheX87s)
{
    REQUIRE_WINE_AND_BUILD();
    // The demo is a window program too: started from Explorer, no console flashes up.
    const struct {
        const char* name;
        uint32_t subsystem;  // 3: a console program, 2: a window program, with no console of its own
    } programs[] = {{"spincloud.exe", 2}, {"spincloud-capture.exe", 3}, {"spincloud.scr", 2}};
    for (const auto& program : programs) {
        // The headers looked at here lie near the start of the file, so the first 4096 bytes are
        // enough. If the header's offset pointed beyond them, substr would throw and the test
        // would fail.
        const std::string image = ReadFile(Folder + "/" + program.name).substr(0, 4096);
        ASSERT_EQ(image.substr(0, 2), "MZ") << program.name;
        // The DOS header keeps at 0x3C the file offset of the PE signature; all the offsets below
        // count from there.
        const size_t header = Little(image, 0x3C, 4);
        // The length is given because the signature contains zero bytes: built from the literal
        // alone, the string would stop after "PE".
        ASSERT_EQ(image.substr(header, 4), std::string("PE\0\0", 4)) << program.name;
        // The machine type is the first field after the 4 bytes of signature.
        EXPECT_EQ(Little(image, header + 4, 2), 0x8664u) << program.name << ": x86-64";
        // 24 skips the signature (4 bytes) and the COFF header (20); 68 is where the optional
        // header that follows keeps its subsystem, a field of 2 bytes.
        EXPECT_EQ(Little(image, header + 24 + 68, 2), program.subsystem) << program.name;
    }

    // MinGW-w64's long double is the x87's 80-bit format (64-bit significand), as on x86-64
    // Linux; the programs set the x87 to extended precision, which Wine keeps.
    ProcessRun compiler;
    // Only the preprocessor runs, on empty input, and lists its predefined macros; grep leaves the
    // one line that the next check compares whole.
    compiler.args = {"sh", "-c", "x86_64-w64-mingw32-g++-posix -dM -E -x c++ /dev/null | grep __LDBL_MANT_DIG__"};
    EXPECT_EQ(RunProcess(compiler).out, "#define __LDBL_MANT_DIG__ 64\n");

    for (const char* program : {"spincloud.exe", "spincloud-capture.exe"}) {
        const ProcessResult version = RunProcess(UnderWine(program, {"--version"}));
        EXPECT_EQ(version.exit_code, 0) << program << ": " << version.err;
        // The expected line is the name without its 4 characters of ".exe": "spincloud.exe" has
        // 13, so 9 remain, "spincloud". It ends in a bare "\n", so a carriage return in the
        // program's output would fail here.
        EXPECT_EQ(version.out, std::string(program).substr(0, std::string(program).size() - 4) + " " +
                                   SpincloudVersion + "\n");
    }
}

// Explorer and the screen saver settings show a program's icon and version information from
// its resources; windres reads them back as a resource script.
TEST(Windows, EveryProgramCarriesTheIconAndItsVersionInformation)
{
    REQUIRE_WINE_AND_BUILD();
    const struct {
        const char* name;
        const char* description;
        // Whether the program must contain the dialog resource numbered 100. The check at the end
        // of the loop works both ways: a missing dialog fails, and so does one in the capture
        // tool.
        bool settings_dialog;
    } programs[] = {
        {"spincloud.exe", "spincloud: a cloud of 4096 points spinning on an emulated VGA display", true},
        {"spincloud-capture.exe", "spincloud-capture: records the spincloud demo to files", false},
        {"spincloud.scr", "spincloud screensaver", true},
    };
    for (const auto& program : programs) {
        const std::string path = Folder + "/" + program.name;
        const ProcessResult sections = Shell({"x86_64-w64-mingw32-objdump", "-h", path});
        ASSERT_EQ(sections.exit_code, 0) << sections.err;
        EXPECT_NE(sections.out.find(" .rsrc "), std::string::npos) << program.name << ": no resources";
        const ProcessResult resources = Shell({"x86_64-w64-mingw32-windres", "-i", path, "-O", "rc"});
        ASSERT_EQ(resources.exit_code, 0) << resources.err;
        const std::string& rc = resources.out;
        EXPECT_NE(rc.find("\"SPINCLOUD\" 14 /* RT_GROUP_ICON */"), std::string::npos) << program.name;
        for (int image = 1; image <= 5; ++image)  // 16, 32, 48, 64 and 256 pixels
            EXPECT_NE(rc.find("\n" + std::to_string(image) + " 3 /* RT_ICON */"), std::string::npos) << program.name;
        std::string version;  // 1.0.0 as "1, 0, 0, 0"
        // The numeric version resource has four parts and SpincloudVersion three, hence the ".0"
        // added. Each dot becomes a comma and a space, the way windres prints them.
        for (const char c : std::string(SpincloudVersion) + ".0")
            version += c == '.' ? std::string(", ") : std::string(1, c);
        EXPECT_NE(rc.find(" FILEVERSION " + version + "\n"), std::string::npos) << program.name;
        EXPECT_NE(rc.find(" PRODUCTVERSION " + version + "\n"), std::string::npos) << program.name;
        // Unlike the numeric fields above, these strings hold the version as it is written, with
        // dots and without a fourth part.
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"FileDescription", program.description},
                 {"FileVersion", SpincloudVersion},
                 {"ProductName", "spincloud"},
                 {"ProductVersion", SpincloudVersion},
                 {"OriginalFilename", program.name}})
            EXPECT_NE(rc.find("VALUE \"" + key + "\", \"" + value + "\""), std::string::npos) << program.name << ": " << key;
        // The newline before 100 ties the match to the start of a line, so that a resource number
        // that merely ends in 100 does not count.
        EXPECT_EQ(rc.find("\n100 DIALOGEX ") != std::string::npos, program.settings_dialog) << program.name;
    }
}

// Two comparisons: raw pages on standard output against the sizes and hashes of the recorded runs,
// then whole files against those the native tool writes from the same arguments at the time of the
// test.
TEST(Windows, TheCaptureToolWritesTheNativeToolsBytes)
{
    REQUIRE_WINE_AND_BUILD();
    // The raw pages on standard output, which the Windows C library would otherwise write as text.
    for (const RecordedRun& run : RecordedRuns) {
        const ProcessResult result =
            RunProcess(UnderWine("spincloud-capture.exe", {"--seed", run.seed, "--frames", run.frames, "--out", "-"}));
        ASSERT_EQ(result.exit_code, 0) << result.err;
        // A raw frame has one byte for each page pixel, 640 * 350 = 224000. Output in text mode
        // would put a 13 before each byte of value 10, so the size would already give it away
        // before the hash does.
        EXPECT_EQ(result.out.size(), std::stoul(run.frames) * 640 * 350);
        EXPECT_EQ(Fnv1a(result.out), run.hash) << "seed " << run.seed << std::hex << " hash 0x" << Fnv1a(result.out);
    }
    // The files, byte for byte the native tool's.
    TemporaryDirectory directory;
    // The output's name must come last in each list, since the loop takes it from args.back(); the
    // seed's value must stay second, as the failure message prints args[1].
    const std::vector<std::vector<std::string>> captures = {
        {"--seed", "0x1234", "--frames", "120", "--out", "run.y4m"},
        {"--seed", "1", "--frames", "120", "--out", "run.apng"},
        {"--seed", "3735928559", "--frames", "60", "--scale", "2", "--aspect", "square", "--out", "run.apng"},
        {"--seed", "0x1234", "--frames", "30", "--scaling", "sharp", "--scale", "3", "--out", "run.png"},
        {"--seed", "7", "--frames", "70", "--out", "run.png"},
    };
    for (const std::vector<std::string>& args : captures) {
        const std::string out = directory.Path() + "/" + args.back();
        ProcessRun native;
        native.args = {SPINCLOUD_CAPTURE};
        native.args.insert(native.args.end(), args.begin(), args.end());
        native.directory = directory.Path();
        ASSERT_EQ(RunProcess(native).exit_code, 0);
        const std::string expected = ReadFile(out);
        // Both tools write to the same name in the same folder. Removing the native file first
        // means that whatever is read back after the Wine run was written by that run.
        std::filesystem::remove(out);
        const ProcessResult windows = RunProcess(UnderWine("spincloud-capture.exe", args, "", directory.Path()));
        ASSERT_EQ(windows.exit_code, 0) << args.back() << ": " << windows.err;
        const std::string written = ReadFile(out);
        // Keeps the comparison below from passing on two empty or nearly empty files.
        EXPECT_GT(expected.size(), 1000u);
        // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the binary
        // contents of both files.
        EXPECT_TRUE(written == expected) << args.back() << " " << args[1] << ": " << written.size() << " bytes, the "
                                         << "native tool's " << expected.size();
        // The folder was empty before this capture, since each round removes its file, so the
        // output must be the only entry.
        EXPECT_EQ(directory.Files().size(), 1u) << "no temporary file is left behind";
        std::filesystem::remove(out);
    }
}

// Three ways for a capture to end: complete in a subfolder, broken off by Ctrl+C, and with its
// reader gone. One folder serves the first two, and the listing after the break must equal the one
// before it.
TEST(Windows, TheCaptureToolWritesIntoFoldersWholeAndEndsOnCtrlC)
{
    REQUIRE_WINE_AND_BUILD();
    TemporaryDirectory directory;
    std::filesystem::create_directories(directory.Path() + "/sub");
    // A Windows path: the temporary file beside the output, in its folder, and moved into place.
    const ProcessResult into_folder = RunProcess(
        UnderWine("spincloud-capture.exe", {"--seed", "1", "--frames", "5", "--out", "sub\\x.apng"}, "", directory.Path()));
    EXPECT_EQ(into_folder.exit_code, 0) << into_folder.err;
    // Lists the folder in sorted order, subfolders and their contents included, so a whole listing
    // can be compared at once and a stray temporary file in either place shows up.
    const auto files = [&directory] {
        std::vector<std::string> names = directory.Files();
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(files(), (std::vector<std::string>{"sub", "sub/x.apng"}));

    // Wine hands a SIGINT on as the console's Ctrl+C: "^C", 255, and the unfinished file removed.
    ProcessRun run = UnderWine("spincloud-capture.exe", {"--frames", "1000000", "--out", "long.y4m"}, "", directory.Path());
    // Leaves time for Wine to start and the capture to get going; a million frames are far more
    // than it could finish by then, so the signal meets it at work.
    run.signal_after_ms = 4000;
    const ProcessResult broken = RunProcess(run);
    EXPECT_EQ(broken.exit_code, 255) << broken.err;
    EXPECT_EQ(broken.out, "^C\n") << broken.err;
    // Neither long.y4m nor a temporary file for it may have joined the list.
    EXPECT_EQ(files(), (std::vector<std::string>{"sub", "sub/x.apng"}));

    // Windows has no SIGPIPE: a pipe whose reader went away fails the write, with a line and 1.
    ProcessRun closed = UnderWine("spincloud-capture.exe", {"--frames", "1000", "--out", "-"});
    // Closes the reading end after 1 MiB. The 1000 raw frames come to 224 MB, so the tool is
    // certain to have much left to write when its reader goes.
    closed.close_output_after = 1 << 20;
    const ProcessResult unread = RunProcess(closed);
    EXPECT_EQ(unread.exit_code, 1) << unread.err;
    // rfind with position 0 can match only at the very start, so this asks whether the error
    // output begins with that text.
    EXPECT_EQ(unread.err.rfind("spincloud-capture: cannot write standard output: ", 0), 0u) << unread.err;
}

// Checks the archive from the outside in: the exact list of entries, the README's text, and then
// an unpacked copy started from an unrelated folder. Python's zipfile does the reading, so no
// unzip program is needed.
TEST(Windows, TheZipHoldsWhatAWindowsUserNeeds)
{
    REQUIRE_WINE_AND_BUILD();
    const std::string zip = Folder + "/" + ZipName + ".zip";
    ASSERT_TRUE(std::filesystem::exists(zip)) << zip << ": `make windows` makes it";
    const ProcessResult listing = Shell({"python3", "-c",
                                         "import sys, zipfile\n"
                                         "for name in sorted(zipfile.ZipFile(sys.argv[1]).namelist()): print(name)",
                                         zip});
    ASSERT_EQ(listing.exit_code, 0) << listing.err;
    const std::string folder = ZipName + "/";
    std::string expected;
    // In the order Python's sorted() gives, by character code: capitals before small letters, and
    // "spincloud-capture.exe" before "spincloud.exe" because '-' comes before '.'. A new file must
    // be put in at its sorted place. Entries ending in '/' are the folders, which the archive
    // lists as well.
    for (const char* name : {"EGAVGA.BGI", "README.txt", "licences/", "licences/gcc-runtime.txt",
                             "licences/mingw-w64.txt", "licences/spincloud.txt", "licences/zlib.txt",
                             "spincloud-capture.exe", "spincloud.exe", "spincloud.scr"})
        expected += folder + name + "\n";
    // An exact comparison, so a file too many fails as much as one missing.
    EXPECT_EQ(listing.out, folder + "\n" + expected);

    // Its README is a Windows user's text, not the Linux README: every file of the zip said
    // what it is, the screensaver's installing and where the settings live; no Markdown, no make.
    const ProcessResult readme = Shell({"python3", "-c",
                                        "import sys, zipfile\n"
                                        "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))",
                                        zip, folder + "README.txt"});
    ASSERT_EQ(readme.exit_code, 0) << readme.err;
    const std::string& text = readme.out;
    // The first line feed must be the one of the first CR LF pair. Without any such pair, npos + 1
    // wraps round to 0, which a text that starts with a letter cannot match.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "Windows line ends";
    for (const char* named : {"spincloud.exe", "spincloud.scr", "spincloud-capture.exe", "EGAVGA.BGI", "licences\\",
                              "right-click spincloud.scr and choose Install", "%APPDATA%\\spincloud\\EGAVGA.BGI",
                              "bgi\\EGAVGA.BGI", "Show frame rate", SpincloudVersion})
        EXPECT_NE(text.find(named), std::string::npos) << named;
    for (const char* linux_only : {"make ", "](", "```", "apt-get", "--root", "XSCREENSAVER", "terminal", ".md"})
        EXPECT_EQ(text.find(linux_only), std::string::npos) << linux_only;

    // Unpacked anywhere and started from anywhere, the programs find the driver file beside them.
    TemporaryDirectory unpacked, elsewhere;
    ASSERT_EQ(
        Shell({"python3", "-c", "import sys, zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])", zip,
               unpacked.Path()})
            .exit_code,
        0);
    // The driver file in the zip is the checkout's, byte for byte.
    EXPECT_EQ(ReadFile(unpacked.Path() + "/" + folder + "EGAVGA.BGI"), ReadFile(SOURCE_FOLDER "/bgi/EGAVGA.BGI"));
    ProcessRun run = UnderWine("spincloud.exe", {}, "", elsewhere.Path());
    // Runs the unpacked copy in place of the build folder's, with `elsewhere` as the current
    // folder. That folder is empty, so a driver file can't be found through it.
    run.args[1] = unpacked.Path() + "/" + folder + "spincloud.exe";
    const ProcessResult no_display = RunProcess(run);
    EXPECT_EQ(no_display.exit_code, 1);
    // The error names the driver file and quotes its display setting, which shows that the file
    // was found and read; with no X server given, opening the display is then the step that fails.
    EXPECT_NE(no_display.err.find("\\EGAVGA.BGI: display = auto found no display"), std::string::npos)
        << no_display.err;
    EXPECT_EQ(no_display.err.find("terminal"), std::string::npos) << "no terminal view in this build: "
                                                                   << no_display.err;
}

// Compares the help's text with the places where this build looks for its driver file and with the
// options it has, then does the same for the table of formats in the capture tool's help.
TEST(Windows, HelpNamesTheWindowsPlacesOfTheDriverFile)
{
    REQUIRE_WINE_AND_BUILD();
    const ProcessResult help = RunProcess(UnderWine("spincloud.exe", {"--help"}));
    ASSERT_EQ(help.exit_code, 0) << help.err;
    // One string over three lines, so it checks their order as well: the bgi folder, the current
    // folder, then a path on drive C. The next search starts here, to find the end of that third
    // line.
    const size_t first = help.out.find("  bgi\\EGAVGA.BGI\n  EGAVGA.BGI\n  C:\\");
    ASSERT_NE(first, std::string::npos) << help.out;
    EXPECT_NE(help.out.find("\\AppData\\Roaming\\spincloud\\EGAVGA.BGI\n", first), std::string::npos) << help.out;
    // Its build folder's driver file, as Wine names it: the checkout's (unpacked, the one beside it).
    std::string folder_in_wine = "Z:" + std::filesystem::path(SOURCE_FOLDER "/bgi").lexically_normal().string();
    // Wine shows the Unix root as drive Z, so a host path becomes a Windows one by putting "Z:" in
    // front and turning the slashes.
    std::replace(folder_in_wine.begin(), folder_in_wine.end(), '/', '\\');
    EXPECT_NE(help.out.find("  " + folder_in_wine + "\\EGAVGA.BGI\n"), std::string::npos) << help.out;

    // Only what this build has: no X screensaver's hack, no terminal view, no signals, no manual.
    for (const char* absent : {"--root", "--window-id", "XSCREENSAVER_WINDOW", "terminal", "--colours",
                               "ended by signal", "spincloud(1)"})
        EXPECT_EQ(help.out.find(absent), std::string::npos) << absent << " in\n" << help.out;
    EXPECT_NE(help.out.find("  --display=V         the driver file's display, V auto, window or headless\n"),
              std::string::npos) << help.out;
    EXPECT_NE(help.out.find("See README.txt beside the program.\n"), std::string::npos) << help.out;
    const ProcessResult root = RunProcess(UnderWine("spincloud.exe", {"--root"}));
    EXPECT_EQ(root.exit_code, 2);
    EXPECT_EQ(root.err.rfind("spincloud: unexpected argument '--root'\n", 0), 0u) << root.err;

    const ProcessResult capture_help = RunProcess(UnderWine("spincloud-capture.exe", {"--help"}));
    EXPECT_NE(capture_help.out.find("(not in this build)"), std::string::npos) << "GIF and MP4 are not";
    for (const char* built : {".raw ", ".y4m ", ".png ", ".apng"}) {
        const size_t row = capture_help.out.find(std::string("                      ") + built);
        ASSERT_NE(row, std::string::npos) << built;
        // A table row runs to the next line that has the same indentation followed by a dot, so a
        // description continued on further lines belongs to it. For the last row the search gives
        // npos; the length is then huge, and substr stops at the end of the text.
        const std::string rest = capture_help.out.substr(row, capture_help.out.find("\n                      .", row + 1) - row);
        EXPECT_EQ(rest.find("(not in this build)"), std::string::npos) << rest;
    }
}

// The window and the screensaver in a private X server, 1920x1200.
class WineWindowTest : public testing::Test {
protected:
    // A skip or a failed ASSERT in here makes GoogleTest leave out the test's body, so the tests
    // of this fixture need no checks of their own for Wine or the server.
    void SetUp() override
    {
        REQUIRE_WINE_AND_BUILD();
        ASSERT_TRUE(server_.Started()) << "Xvfb did not start";
        std::filesystem::create_directories(directory_.Path() + "/bgi");
        // Start makes directory_ the current folder of its programs, so they find this as
        // bgi\EGAVGA.BGI. stats = on makes a program report its frame rate as it ends, which tests
        // below read from its error output.
        directory_.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = window\nstats = on\n");
    }

    // The user's file lives in the Wine prefix that all tests share; left behind, it would take
    // precedence over the file SetUp writes for a later screensaver test. Removing a file that
    // does not exist is no error.
    void TearDown() override
    {
        if (!UserDriverFile().empty())
            std::filesystem::remove(UserDriverFile());
    }

    // The user's own driver file, %APPDATA%\spincloud\EGAVGA.BGI, where Wine keeps it: what the
    // screensaver reads first and its dialog saves. A test that makes it removes it.
    static const std::string& UserDriverFile()
    {
        // Found out once for the whole run by starting the program with --help, since the user's
        // folder in the prefix has a name the tests do not know. An empty result, when the help
        // names no such path, is kept as well.
        static const std::string file = [] {
            const std::string help = RunProcess(UnderWine("spincloud.exe", {"--help"})).out;
            const std::string tail = "\\AppData\\Roaming\\spincloud\\EGAVGA.BGI\n";
            // Finds the known end of the path first, then goes back to the nearest "  C:\" before
            // it, which is the start of the same line.
            const size_t end = help.find(tail), start = help.rfind("  C:\\", end);
            if (end == std::string::npos || start == std::string::npos)
                return std::string();
            std::string path = WINE_PREFIX "/drive_c/" + help.substr(start + 5, end + tail.size() - 1 - start - 5);
            std::replace(path.begin(), path.end(), '\\', '/');
            return path;
        }();
        return file;
    }

    // Starts a program of the build on this test's X server and returns while it runs; the caller
    // sends it keys and then collects its exit code and output with Wait. A program that does not
    // end by itself has 60 seconds here, not UnderWine's 240.
    std::unique_ptr<Child> Start(const std::string& program, std::vector<std::string> args = {})
    {
        ProcessRun run = UnderWine(program, std::move(args), server_.Display(), directory_.Path());
        run.timeout_ms = 60000;
        return std::make_unique<Child>(run);
    }

    // x, y, width and height of a window on the screen.
    std::vector<int> Geometry(const std::string& window) const
    {
        const std::string info = server_.Client({"xwininfo", "-id", window});
        std::vector<int> values;
        // The labels are matched with their capitals: xwininfo also prints "Border width:", which
        // must not be taken for "Width:". A label that is not found gives -1, so the result always
        // has four values and callers may index it.
        for (const char* field : {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"}) {
            const size_t at = info.find(field);
            values.push_back(at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(field)));
        }
        return values;
    }

    // Passes if the picture holds greys only, has enough lit pixels, and shows each of the
    // palette's three lit greys unblended at least once. The first coloured pixel ends the check,
    // so a wrong picture gives one failure and not one for each pixel.
    static void ExpectTheCloud(const Screenshot& shot)
    {
        std::set<uint32_t> seen;
        size_t lit = 0;
        for (uint32_t pixel : shot.pixels) {
            seen.insert(pixel);
            lit += pixel != 0;
            // Sharp scaling blends the greys with black at the points' edges: greys still.
            const uint32_t red = pixel >> 16 & 0xFF, green = pixel >> 8 & 0xFF, blue = pixel & 0xFF;
            if (red != green || green != blue) {
                ADD_FAILURE() << "a colour that is not grey: " << std::hex << pixel;
                return;
            }
        }
        EXPECT_GT(lit, 2000u) << "the cloud is drawn";
        for (uint32_t grey : {0x555555u, 0xAAAAAAu, 0xFFFFFFu})
            EXPECT_TRUE(seen.count(grey)) << "the palette's grey " << std::hex << grey;
    }

    // Each test has a server and a folder of its own, so windows, keys and files of one test do
    // not reach another; what they share is the Wine prefix.
    XServer server_;
    TemporaryDirectory directory_;
};

// One run of the program serves three checks: the window's size and picture, its icon, and, from
// the report it writes on ending, the frame rate.
TEST_F(WineWindowTest, TheWindowShowsTheCloudInFourToThreeAndPacesAtTheVgasRate)
{
    auto program = Start("spincloud.exe");
    const std::string window = server_.FindWindow("spincloud", 30000);
    ASSERT_FALSE(window.empty()) << "no window";
    std::this_thread::sleep_for(1s);
    const std::vector<int> geometry = Geometry(window);
    EXPECT_EQ(geometry[2], 1280) << "640x480 at scale 2, the largest that fits 1920x1200";
    EXPECT_EQ(geometry[3], 960);
    Screenshot shot;
    ASSERT_TRUE(TakeScreenshot(server_, window, shot));
    EXPECT_EQ(shot.width * 3, shot.height * 4);
    ExpectTheCloud(shot);

    // The window's icon as the desktop has it from Wine: the programs' own, pixel for pixel.
    int icon_width = 0, icon_height = 0;
    std::vector<uint8_t> icon;
    ASSERT_TRUE(ReadPngRgb(Folder + "/host-tools/icons/32x32/spincloud.png", icon_width, icon_height, icon));
    // The layout of _NET_WM_ICON: width, height, then the pixels row by row, each as 0xAARRGGBB.
    // The PNG is read without its alpha, so every pixel is expected opaque: red 1, green 2, blue 3
    // gives 0xFF010203.
    std::vector<uint32_t> expected_icon = {32, 32};
    for (size_t i = 0; i < icon.size(); i += 3)
        expected_icon.push_back(0xFF000000u | icon[i] << 16 | icon[i + 1] << 8 | icon[i + 2]);
    // The format 32c with $0+ makes xprop print all the values as plain decimal numbers after the
    // '=', separated by commas, instead of its own drawing of the icon.
    const std::string property =
        server_.Client({"xprop", "-id", window, "-f", "_NET_WM_ICON", "32c", "=$0+", "_NET_WM_ICON"});
    std::vector<uint32_t> icons;  // width, height, the pixels, for each size
    // Reads the number after the '=' and then one after each comma: "=32, 32, 4278190080" gives
    // 32, 32 and 0xFF000000. The ++at steps past the separator just used; without it strchr would
    // find the same comma for ever. If the property is missing there is no '=', the list stays
    // empty and the check below fails.
    for (const char* at = std::strchr(property.c_str(), '='); at != nullptr && *at != '\0'; at = std::strchr(at, ','))
        icons.push_back(static_cast<uint32_t>(std::strtoul(at + 1, nullptr, 10))), ++at;
    // The property holds the icon's sizes one after another, so the 32x32 one is looked for as a
    // run anywhere within it.
    EXPECT_NE(std::search(icons.begin(), icons.end(), expected_icon.begin(), expected_icon.end()), icons.end())
        << "no icon of 32x32 that is the programs' own among " << icons.size() << " values";

    std::this_thread::sleep_for(5s);
    server_.Client({"xdotool", "key", "--window", window, "Escape"});
    const ProcessResult result = program->Wait();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "");
    const size_t rate_at = result.err.find(" frames a second");
    ASSERT_NE(rate_at, std::string::npos) << result.err;
    // Goes back from " frames a second" to the space before the number, and atof reads from there
    // up to the next space.
    const double rate = std::atof(result.err.c_str() + result.err.rfind(' ', rate_at - 1) + 1);
    // 70.086 Hz is the VGA's rate for 640x350: a dot clock of 25175000 over 800 x 449 dots. Half a
    // percent allows about 69.74 to 70.44.
    EXPECT_NEAR(rate, 70.086, 70.086 * 0.005) << result.err;
}

TEST_F(WineWindowTest, CtrlBreakInTheWindowOrCtrlCInTheConsoleEndsWithCaretCAnd255)
{
    auto program = Start("spincloud.exe");
    const std::string window = server_.FindWindow("spincloud", 30000);
    ASSERT_FALSE(window.empty()) << "no window";
    std::this_thread::sleep_for(500ms);
    // Break has no key of its own: on a PC keyboard it is Ctrl with Pause.
    server_.Client({"xdotool", "key", "--window", window, "ctrl+Pause"});
    const ProcessResult result = program->Wait();
    EXPECT_EQ(result.exit_code, 255) << result.err;
    EXPECT_EQ(result.out, "^C\n");

    // A window program, it joins the console of the prompt it was started from: a Ctrl+C
    // typed there is its break. (Wine hands a SIGINT on only to console programs.)
    if (std::string(CONSOLE_HOST).empty())
        GTEST_SKIP() << "no MinGW-w64 compiler for the console's stand-in (scripts/install-deps --test installs it)";
    std::string demo = "Z:" + std::filesystem::path(Folder + "/spincloud.exe").lexically_normal().string();
    std::replace(demo.begin(), demo.end(), '/', '\\');
    ProcessRun run = UnderWine("spincloud.exe", {}, server_.Display(), directory_.Path());
    // The host starts the program by itself, so it gets the program's path in Windows form as its
    // one argument.
    run.args = {"wine", CONSOLE_HOST, demo};
    run.timeout_ms = 90000;
    const ProcessResult in_the_console = RunProcess(run);
    // The host returns the program's own exit code, so 255 here comes from spincloud; a small
    // number is the host's.
    EXPECT_EQ(in_the_console.exit_code, 255) << "3: not started, 4: not ended by the Ctrl+C; " << in_the_console.err;
}

TEST_F(WineWindowTest, TheKeysOfTheWindowFullScreenAScreenshotARecordingAndThePause)
{
    auto program = Start("spincloud.exe");
    const std::string window = server_.FindWindow("spincloud", 30000);
    ASSERT_FALSE(window.empty()) << "no window";
    std::this_thread::sleep_for(500ms);
    const std::vector<int> windowed = Geometry(window);
    // Each key is pressed twice, into full screen and out again, and the second press must bring
    // back the exact position and size noted before.
    for (const char* toggle : {"F11", "alt+Return"}) {
        server_.Client({"xdotool", "key", "--window", window, toggle});
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(Geometry(window), (std::vector<int>{0, 0, 1920, 1200})) << toggle << ": the whole monitor";
        server_.Client({"xdotool", "key", "--window", window, toggle});
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(Geometry(window), windowed) << toggle << ": back where it was";
    }
    server_.Client({"xdotool", "key", "--window", window, "ctrl+F5"});
    std::this_thread::sleep_for(1s);
    server_.Client({"xdotool", "key", "--window", window, "ctrl+F7"});
    std::this_thread::sleep_for(1s);
    // The second Ctrl+F7 ends the recording that the first began a second earlier; the number of
    // pictures checked below comes from that second, with room for a slow machine.
    server_.Client({"xdotool", "key", "--window", window, "ctrl+F7"});
    std::this_thread::sleep_for(500ms);
    server_.Client({"xdotool", "key", "--window", window, "alt+Pause"});
    std::this_thread::sleep_for(500ms);
    const std::string paused_title = server_.Client({"xdotool", "getwindowname", window});
    EXPECT_NE(paused_title.find(" \u2014 paused \u2014 "), std::string::npos) << paused_title;
    server_.Client({"xdotool", "key", "--window", window, "alt+Pause"});
    std::this_thread::sleep_for(500ms);
    server_.Client({"xdotool", "key", "--window", window, "Escape"});
    const ProcessResult result = program->Wait();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("spincloud: recording to spincloud-"), std::string::npos) << result.err;
    const size_t recorded = result.err.find("spincloud: recorded ");
    ASSERT_NE(recorded, std::string::npos) << result.err;
    // 20 is the length of "spincloud: recorded ", so atoi starts at the count. If the wording
    // changes, this number must change with it.
    EXPECT_GT(std::atoi(result.err.c_str() + recorded + 20), 40) << "about 70 pictures a second";
    const size_t saved = result.err.find("spincloud: screenshot saved to spincloud-");
    ASSERT_NE(saved, std::string::npos) << result.err;
    // 31 is the length of "spincloud: screenshot saved to "; the name runs from there to the end
    // of the line and is relative to the program's folder, directory_.
    const std::string name = result.err.substr(saved + 31, result.err.find('\n', saved) - saved - 31);
    const std::string png = ReadFile(directory_.Path() + "/" + name);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
}

TEST_F(WineWindowTest, F1ShowsTheHelpAndThePauseAMarkerOverThePictureButNotInAScreenshot)
{
    // The seed is fixed so that the frame in the screenshot can be made again by the capture tool
    // at the end, and so that the start of the screenshot's name is known.
    auto program = Start("spincloud.exe", {"--seed", "0x1a2b3c4d"});
    const std::string window = server_.FindWindow("spincloud", 30000);
    ASSERT_FALSE(window.empty()) << "no window";
    // Sends one key and gives the window time to draw before the overlay is looked at; the checks
    // after it are single looks, not repeated tries.
    const auto key = [&](const char* name) {
        server_.Client({"xdotool", "key", "--window", window, name});
        std::this_thread::sleep_for(700ms);
    };
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(OverlayOn(server_, window).ground, 0) << "nothing over the picture at first";
    key("F1");
    const OverlaySeen help = OverlayOn(server_, window);
    EXPECT_GT(help.ground, 20000) << "the help's box";
    EXPECT_GT(help.ink, 1000) << "its letters";
    EXPECT_EQ(help.ground_top_left, 0) << "no paused marker";
    key("ctrl+F5");  // the program's own keys leave the help where it is
    key("alt+Pause");
    const OverlaySeen paused = OverlayOn(server_, window);
    EXPECT_GT(paused.ground_top_left, 500) << "the paused marker";
    // The marker adds to the box pixels that the help had alone, so a larger total means that both
    // are on show.
    EXPECT_GT(paused.ground, help.ground) << "and the help";
    key("ctrl+F6");
    EXPECT_EQ(OverlayOn(server_, window).ground_top_left, 0) << "resumed: no marker";
    key("a");  // a key for the demo hides the help
    const OverlaySeen hidden = OverlayOn(server_, window);
    EXPECT_EQ(hidden.ground_middle + hidden.ink_middle, 0) << "the help gone, the picture drawn again under it";
    server_.Client({"xdotool", "key", "--window", window, "Escape"});
    const ProcessResult result = program->Wait();
    EXPECT_EQ(result.exit_code, 0) << result.err;

    // The screenshot taken under the help holds the capture tool's pixels of its frame.
    const std::string saved = "spincloud: screenshot saved to ";
    const size_t at = result.err.find(saved + "spincloud-1a2b3c4d-");
    ASSERT_NE(at, std::string::npos) << result.err;
    const std::string name = result.err.substr(at + saved.size(), result.err.find('\n', at) - at - saved.size());
    // The number after the seed in the name is the frame's; atol stops at the first character that
    // is not a digit.
    const long frame = std::atol(name.c_str() + std::strlen("spincloud-1a2b3c4d-"));
    ASSERT_GE(frame, 1) << name;
    ProcessRun native;
    // The same seed run for as many frames as the name says must end on the very picture the
    // screenshot holds.
    native.args = {SPINCLOUD_CAPTURE, "--seed", "0x1a2b3c4d", "--frames", std::to_string(frame), "--out", "replay.png"};
    native.directory = directory_.Path();
    ASSERT_EQ(RunProcess(native).exit_code, 0);
    int width = 0, height = 0, replay_width = 0, replay_height = 0;
    std::vector<uint8_t> pixels, replay_pixels;
    ASSERT_TRUE(ReadPngRgb(directory_.Path() + "/" + name, width, height, pixels)) << name;
    ASSERT_TRUE(ReadPngRgb(directory_.Path() + "/replay.png", replay_width, replay_height, replay_pixels));
    // The saved picture is 640x480, whatever the size of the window it was taken in.
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_TRUE(pixels == replay_pixels) << name << ": the capture tool's pixels, nothing over them";
}

// The screensaver's Settings (/c, or no argument) are a dialog that saves the user's own driver
// file, which the screensaver then reads before the one in its current folder.
TEST_F(WineWindowTest, TheScreensaversSettingsDialogSavesTheUsersDriverFileWhichItReadsFirst)
{
    ASSERT_FALSE(UserDriverFile().empty()) << "--help names no %APPDATA%";
    std::filesystem::remove(UserDriverFile());
    // Runs the screensaver once and tells whether it reported its frame rate. That report shows
    // which driver file was in force, since SetUp's file says stats = on and the one saved by the
    // dialog says off. It uses EXPECT because ASSERT can't stand in a lambda that returns a value.
    const auto run_screensaver = [&] {
        auto saver = Start("spincloud.scr", {"/s"});
        const std::string window = server_.FindWindow("spincloud", 30000);
        EXPECT_FALSE(window.empty()) << "no screensaver";
        std::this_thread::sleep_for(1s);
        server_.Client({"xdotool", "key", "--window", window, "space"});
        const ProcessResult result = saver->Wait();
        EXPECT_EQ(result.exit_code, 0) << result.err;
        return result.err.find(" frames a second") != std::string::npos;
    };
    EXPECT_TRUE(run_screensaver()) << "no file of the user's: bgi\\EGAVGA.BGI's stats = on";

    // Read from that file, changed with the keyboard, saved over it in the user's own.
    auto dialog = Start("spincloud.scr", {"/c"});
    const std::string window = server_.FindWindow("spincloud screensaver settings", 30000);
    ASSERT_FALSE(window.empty()) << "no dialog";
    std::this_thread::sleep_for(1s);
    Screenshot shot;
    ASSERT_TRUE(TakeScreenshot(server_, window, shot));
    EXPECT_GT(std::count_if(shot.pixels.begin(), shot.pixels.end(), [](uint32_t p) { return (p & 0xFF) < 0x40; }),
              500) << "the dialog's words and boxes";
    // The order counts: alt+a moves to the choice of aspect, and Down then changes whatever has
    // the focus. The pause after each key lets the dialog act on it before the next arrives.
    for (const char* key : {"alt+f", "alt+a", "Down", "Return"}) {  // frame rate off, square pixels, OK
        server_.Client({"xdotool", "key", "--window", window, key});
        std::this_thread::sleep_for(300ms);
    }
    const ProcessResult saved = dialog->Wait();
    EXPECT_EQ(saved.exit_code, 0) << saved.err;
    // The whole file is compared. It also names the scaling, which the file read at the start did
    // not set, so the dialog writes out that setting's default too.
    EXPECT_EQ(ReadFile(UserDriverFile()),
              "spincloud-driver 1\ndisplay = window\nstats = off\nscaling = sharp\naspect = square\n");
    EXPECT_FALSE(run_screensaver()) << "the user's stats = off read first";

    // Cancelled, from Explorer's right-click Configure (no argument): nothing changes.
    const std::string before = ReadFile(UserDriverFile());
    auto cancelled = Start("spincloud.scr");
    const std::string again = server_.FindWindow("spincloud screensaver settings", 30000);
    ASSERT_FALSE(again.empty()) << "no dialog";
    std::this_thread::sleep_for(1s);
    // Changes a setting first, so that Escape has something to discard; otherwise an unchanged
    // file would prove nothing.
    server_.Client({"xdotool", "key", "--window", again, "alt+f"});
    std::this_thread::sleep_for(300ms);
    server_.Client({"xdotool", "key", "--window", again, "Escape"});
    EXPECT_EQ(cancelled->Wait().exit_code, 0);
    EXPECT_EQ(ReadFile(UserDriverFile()), before);

    // Arguments it does not know: a message, and 2.
    auto unknown = Start("spincloud.scr", {"/x"});
    const std::string message = server_.FindWindow("spincloud", 30000);
    ASSERT_FALSE(message.empty()) << "no message";
    std::this_thread::sleep_for(500ms);
    // The message waits for its OK, so the program ends, and Wait returns, only after this key.
    server_.Client({"xdotool", "key", "--window", message, "Return"});
    EXPECT_EQ(unknown->Wait().exit_code, 2);

    // A preview window that is not there: the display cannot be opened.
    const ProcessResult no_preview = RunProcess(UnderWine("spincloud.scr", {"/p", "12345"}, server_.Display()));
    EXPECT_EQ(no_preview.exit_code, 1);
    EXPECT_NE(no_preview.err.find("spincloud: the preview window 12345 does not exist"), std::string::npos)
        << no_preview.err;
}

// scaling = crt built by MinGW-w64 (whose long double is x87's) gives the fixture page's picture
// the bytes every other build gives, and the Windows window paints it: the grille over a cloud
// of greys, full screen.
TEST_F(WineWindowTest, CrtScalingGivesTheSameBytesAndShowsTheMonitor)
{
    if (std::string(CRT_SUMS).empty())
        GTEST_SKIP() << "no MinGW-w64 compiler for the crt sums (scripts/install-deps --test installs it)";
    ProcessRun sums = UnderWine("spincloud.exe", {});
    // Only the environment and timeout of UnderWine are used: the sums' program is built apart
    // from the programs in Folder.
    sums.args = {"wine", CRT_SUMS};
    const ProcessResult result = RunProcess(sums);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::string expected;
    for (const CrtFixtureSum& fixture : CrtFixtureSums)
        expected += std::to_string(fixture.width) + "x" + std::to_string(fixture.height) + " " +
                    std::to_string(fixture.sum) + "\n";
    std::string out = result.out;
    // The sums are printed in text mode, where Windows ends lines with CR LF; the expected text
    // has LF alone.
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    EXPECT_EQ(out, expected);

    // Replaces the file SetUp wrote, and must do so before the program starts and reads it.
    directory_.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\ndisplay = window\nscaling = crt\n");
    auto program = Start("spincloud.exe");
    const std::string window = server_.FindWindow("spincloud", 30000);
    ASSERT_FALSE(window.empty()) << "no window";
    std::this_thread::sleep_for(1s);
    // On a screen of 1920x1200 a 4:3 picture is 1600 wide, which leaves 160 black columns at each
    // side; those are not counted as lit.
    server_.Client({"xdotool", "key", "--window", window, "F11"});  // full screen: a 1600x1200 picture
    Screenshot shot;
    bool monitor = false;
    long tinted = 0, lit = 0;
    // Looks up to 60 times, 100 ms apart, until the window fills the screen and shows the grille.
    // The counts of the last full-size picture remain for the failure message.
    for (int attempt = 0; attempt < 60 && !monitor; ++attempt) {
        std::this_thread::sleep_for(100ms);
        if (!TakeScreenshot(server_, window, shot) || shot.width != 1920 || shot.height != 1200)
            continue;
        // The page holds greys only: a tinted pixel is the grille's, three columns a triad.
        tinted = lit = 0;
        for (uint32_t pixel : shot.pixels) {
            const uint32_t red = pixel >> 16 & 0xFF, green = pixel >> 8 & 0xFF, blue = pixel & 0xFF;
            lit += pixel != 0;
            tinted += red != green || green != blue;
        }
        // More than half of the lit pixels must be tinted, so a few odd pixels are not enough, and
        // the least number of lit ones rules out an almost black picture.
        monitor = lit > 2000 && tinted > lit / 2;
    }
    EXPECT_TRUE(monitor) << "the cloud through the grille, full screen at 1920x1200: a window of " << shot.width << "x"
                         << shot.height << ", " << lit << " pixels lit, " << tinted << " tinted";
    server_.Client({"xdotool", "key", "--window", window, "Escape"});
    const ProcessResult ended = program->Wait();
    EXPECT_EQ(ended.exit_code, 0) << ended.err;
}

// Under Wine 8 a child window of another process shows nothing: what the preview draws is not
// seen here, only that it runs in the window it is given, for as long as that is there.
TEST_F(WineWindowTest, TheScreensaversPreviewRunsInItsWindowAndEndsWithIt)
{
    if (std::string(PREVIEW_HOST).empty())
        GTEST_SKIP() << "no MinGW-w64 compiler for the preview's stand-in (scripts/install-deps --test installs it)";
    std::string screensaver = "Z:" + std::filesystem::path(Folder + "/spincloud.scr").lexically_normal().string();
    std::replace(screensaver.begin(), screensaver.end(), '/', '\\');
    ProcessRun run = UnderWine("spincloud.scr", {}, server_.Display(), directory_.Path());
    run.args = {"wine", PREVIEW_HOST, screensaver};
    run.timeout_ms = 60000;
    // Made directly and not through Start, which would look for the program in the build folder.
    Child host(run);
    const std::string window = server_.FindWindow("preview host", 30000);
    ASSERT_FALSE(window.empty()) << "no preview window";
    bool running = false;
    for (int tries = 0; tries < 60 && !running; ++tries) {
        std::this_thread::sleep_for(250ms);
        running = Shell({"ps", "-eo", "args"}).out.find("\\spincloud.scr /p ") != std::string::npos;
    }
    EXPECT_TRUE(running) << "spincloud.scr /p HANDLE runs";
    std::this_thread::sleep_for(1s);
    server_.Client({"xdotool", "key", "--window", window, "alt+F4"});
    const ProcessResult result = host.Wait();
    EXPECT_EQ(result.exit_code, 0) << "the screensaver's exit code, once its window went: " << result.err;
}

TEST_F(WineWindowTest, TheScreensaverCoversTheScreenAndEndsOnAKeyOrAMove)
{
    // Each ending needs a run of its own, since either one ends the screensaver.
    for (const char* ending : {"key", "move"}) {
        auto saver = Start("spincloud.scr", {"/s"});
        const std::string window = server_.FindWindow("spincloud", 30000);
        ASSERT_FALSE(window.empty()) << "no window";
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(Geometry(window), (std::vector<int>{0, 0, 1920, 1200}));
        Screenshot shot;
        ASSERT_TRUE(TakeScreenshot(server_, window, shot));
        ExpectTheCloud(shot);
        if (std::string(ending) == "key") {
            server_.Client({"xdotool", "key", "--window", window, "space"});
        } else {
            server_.Client({"xdotool", "mousemove_relative", "--", "2", "1"});  // a jiggle goes unnoticed
            std::this_thread::sleep_for(1s);
            EXPECT_TRUE(saver->Running()) << "ended by a move of 2 pixels";
            // A move well beyond the jiggle, which must end the screensaver. The "--" keeps
            // xdotool from reading the distances as options.
            server_.Client({"xdotool", "mousemove_relative", "--", "40", "30"});
        }
        const ProcessResult result = saver->Wait();
        EXPECT_EQ(result.exit_code, 0) << ending << ": " << result.err;
    }
}

}  // namespace
