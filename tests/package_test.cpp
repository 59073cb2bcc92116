// The Debian package as a user meets it: checked by lintian, installed with dpkg -i into a fresh
// minimal Debian (made by mmdebstrap from the same registry and release as this machine, holding
// nothing but the packages spincloud declares it needs), the demo started from $HOME there on a
// private X server and ended with Escape, the capture tool run there, and dpkg -r leaving
// nothing behind. `make deb` builds the package first.
#include "support/installed_files.h"
#include "support/process.h"
#include "support/recorded_runs.h"
#include "support/xserver.h"

#include <gtest/gtest.h>
#include <libavcodec/version.h>  // the sonames of the FFmpeg the package suggests
#include <libavformat/version.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

ProcessResult RunTool(std::vector<std::string> args, int timeout_ms = 120000)
{
    ProcessRun run;
    run.args = std::move(args);
    run.timeout_ms = timeout_ms;
    return RunProcess(run);
}

std::string Field(const std::string& field) { return RunTool({"dpkg-deb", "--field", DEB_FILE, field}).out; }

// The package names in a Depends field, without versions or alternatives.
std::vector<std::string> PackageNames(const std::string& depends)
{
    std::vector<std::string> names;
    std::stringstream list(depends);
    for (std::string item; std::getline(list, item, ',');) {
        item = item.substr(0, item.find_first_of("(|"));
        item.erase(std::remove_if(item.begin(), item.end(),
                                  [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                   item.end());
        if (!item.empty())
            names.push_back(item);
    }
    return names;
}

std::string OsReleaseValue(const std::string& key)
{
    std::ifstream file("/etc/os-release");
    for (std::string line; std::getline(file, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

// Every path in the root, but the kernel's and the temporary ones.
std::set<std::string> PathsIn(const std::string& root)
{
    std::set<std::string> paths;
    for (auto entry = std::filesystem::recursive_directory_iterator(root); entry != decltype(entry)(); ++entry) {
        const std::string path = std::filesystem::relative(entry->path(), root).string();
        if (path == "proc" || path == "sys" || path == "dev" || path == "tmp") {
            entry.disable_recursion_pending();
            continue;
        }
        paths.insert(path);
    }
    return paths;
}

TEST(Package, LintianFindsNothingEvenPedantic)
{
    ASSERT_TRUE(std::filesystem::exists(DEB_FILE)) << DEB_FILE << " is missing: `make deb` builds it";
    const ProcessResult lintian =
        RunTool({"lintian", "--pedantic", "--display-info", "--fail-on", "error,warning,info,pedantic", DEB_FILE});
    EXPECT_EQ(lintian.exit_code, 0) << lintian.out << lintian.err;
    EXPECT_EQ(lintian.out, "");
}

// The words between `after` and the next full stop that are in backquotes.
std::vector<std::string> QuotedNamesAfter(const std::string& text, const std::string& after)
{
    std::vector<std::string> names;
    const size_t start = text.find(after);
    if (start == std::string::npos)
        return names;
    const std::string sentence = text.substr(start + after.size(), text.find(". ", start) - start - after.size());
    for (size_t open = sentence.find('`'); open != std::string::npos; open = sentence.find('`', open + 1)) {
        const size_t close = sentence.find('`', open + 1);
        if (close == std::string::npos)
            break;
        names.push_back(sentence.substr(open + 1, close - open - 1));
        open = close;
    }
    return names;
}

TEST(Package, TheDocumentationListsTheDependenciesAndTheDescriptionTheFormats)
{
    ASSERT_TRUE(std::filesystem::exists(DEB_FILE)) << DEB_FILE << " is missing: `make deb` builds it";
    std::vector<std::string> depends = PackageNames(Field("Depends"));
    std::sort(depends.begin(), depends.end());
    const std::string installing = ReadFile(SOURCE_FOLDER "/docs/installing.md");
    std::vector<std::string> documented = QuotedNamesAfter(installing, "declares the packages that hold them:");
    std::sort(documented.begin(), documented.end());
    EXPECT_EQ(documented, depends) << "docs/installing.md";

    // Every format the packaged capture tool writes, by its own usage text, and no other.
    TemporaryDirectory unpacked;
    ASSERT_EQ(RunTool({"dpkg-deb", "--extract", DEB_FILE, unpacked.Path()}).exit_code, 0);
    const std::string usage = RunTool({unpacked.Path() + "/usr/bin/spincloud-capture", "--help"}).out;
    const std::string description = Field("Description");
    int formats = 0;
    for (const char* format : {".apng", ".mp4", ".y4m", ".gif", ".png", ".raw"}) {
        const size_t row = usage.find(std::string("  ") + format + " ");
        ASSERT_NE(row, std::string::npos) << format << " has no row in --help:\n" << usage;
        // The row goes on until the next format's row or the next option.
        size_t end = usage.find('\n', row);
        while (end != std::string::npos && end + 1 < usage.size()) {
            const size_t text = usage.find_first_not_of(' ', end + 1);
            if (text == std::string::npos || usage[text] == '.' || usage[text] == '-' || usage[text] == '\n')
                break;
            end = usage.find('\n', end + 1);
        }
        const bool built = usage.substr(row, end - row).find("not in this build") == std::string::npos;
        formats += built;
        EXPECT_EQ(description.find(std::string(" ") + format) != std::string::npos, built) << format << ":\n"
                                                                                           << description;
    }
    EXPECT_GE(formats, 4);
}

// `make deb` in two fresh clones of this commit, in folders of different names: the same bytes.
TEST(Package, TwoBuildsOfOneCommitAreTheSameBytes)
{
    const ProcessResult commit = RunTool({"git", "-C", SOURCE_FOLDER, "rev-parse", "HEAD"});
    ASSERT_EQ(commit.exit_code, 0) << commit.err;
    TemporaryDirectory folder;
    std::vector<std::string> packages;
    for (const std::string name : {"first", "second-clone"}) {
        const std::string clone = folder.Path() + "/" + name;
        const ProcessResult cloned = RunTool({"sh", "-c", "git clone --quiet --no-checkout \"$0\" \"$1\" && "
                                                          "git -C \"$1\" checkout --quiet \"$2\"",
                                              SOURCE_FOLDER, clone, commit.out.substr(0, commit.out.size() - 1)});
        ASSERT_EQ(cloned.exit_code, 0) << cloned.err;
        ProcessRun make;
        make.args = {"make", "-C", clone, "deb"};
        make.environment = {"SOURCE_DATE_EPOCH", "MAKEFLAGS", "MAKELEVEL"};
        make.timeout_ms = 900000;
        const ProcessResult made = RunProcess(make);
        ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
        const std::string deb = std::filesystem::path(DEB_FILE).filename().string();
        packages.push_back(ReadFile(clone + "/build/" + deb));
        ASSERT_FALSE(packages.back().empty()) << clone << "/build/" << deb;
    }
    EXPECT_TRUE(packages[0] == packages[1]) << "the two packages differ";
}

TEST(Package, DeclaresTheLibrariesItLinksAndHoldsTheInstalledFiles)
{
    ASSERT_TRUE(std::filesystem::exists(DEB_FILE)) << DEB_FILE << " is missing: `make deb` builds it";
    EXPECT_EQ(Field("Package"), "spincloud\n");
    EXPECT_EQ(Field("Version"), std::string(PACKAGE_VERSION) + "\n");
    const std::vector<std::string> depends = PackageNames(Field("Depends"));
    for (const char* library : {"libc6", "libstdc++6", "libsdl2-2.0-0", "libx11-6", "libgif7", "zlib1g"})
        EXPECT_NE(std::find(depends.begin(), depends.end(), library), depends.end()) << library;
    // PNG and APNG are written over zlib; libpng only makes the icons while building.
    EXPECT_EQ(std::find(depends.begin(), depends.end(), "libpng16-16"), depends.end());
    // libdecor's plugin draws the title bar on Wayland: recommended.
    const std::vector<std::string> recommends = PackageNames(Field("Recommends"));
    EXPECT_NE(std::find(recommends.begin(), recommends.end(), "libdecor-0-plugin-1-cairo"), recommends.end());
    // FFmpeg is loaded only for an MP4: suggested, never depended on.
    const std::vector<std::string> suggests = PackageNames(Field("Suggests"));
    for (const char* library : {"libavcodec" AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                                "libavformat" AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)}) {
        EXPECT_EQ(std::find(depends.begin(), depends.end(), library), depends.end()) << library;
        EXPECT_NE(std::find(suggests.begin(), suggests.end(), library), suggests.end()) << library;
    }

    const ProcessResult contents = RunTool({"dpkg-deb", "--fsys-tarfile", DEB_FILE});
    TemporaryDirectory unpacked;
    const ProcessResult extract = RunTool({"dpkg-deb", "--extract", DEB_FILE, unpacked.Path()});
    ASSERT_EQ(extract.exit_code, 0) << extract.err;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(unpacked.Path()))
        if (!entry.is_directory())
            files.push_back(std::filesystem::relative(entry.path(), unpacked.Path() + "/usr").string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, InstalledFiles);
}

// A minimal Debian with the package's dependencies, kept in the build folder for the next run.
std::string ThrowAwayRootImage(std::string& why)
{
    const std::string suite = OsReleaseValue("VERSION_CODENAME");
    std::string sources = "/etc/apt/sources.list.d/debian.sources";
    if (!std::filesystem::exists(sources))
        sources = "/etc/apt/sources.list";
    std::string include;
    for (const std::string& name : PackageNames(Field("Depends")))
        include += (include.empty() ? "" : ",") + name;
    std::stringstream key;
    key << std::hex << Fnv1a(suite + include + ReadFile(sources));
    const std::string image = std::string(BUILD_FOLDER) + "/package-root/" + suite + "-" + key.str() + ".tar";
    if (std::filesystem::exists(image))
        return image;
    std::filesystem::create_directories(std::string(BUILD_FOLDER) + "/package-root");
    const ProcessResult made = RunTool({"mmdebstrap", "--quiet", "--mode=root", "--variant=essential", "--format=tar",
                                        "--include=" + include, suite, image + ".part", sources},
                                       600000);
    if (made.exit_code != 0) {
        why = "mmdebstrap " + suite + " failed: " + made.err;
        return {};
    }
    std::filesystem::rename(image + ".part", image);
    return image;
}

// Runs a shell command in the root, as root there with HOME=/root, with /proc (the program finds
// its installation from /proc/self/exe) and the X server's sockets, in a mount namespace of its own.
ProcessRun InRoot(const std::string& root, const std::string& command, const std::string& display = "")
{
    std::string mounts = "mount -t proc proc \"$0/proc\"";
    if (!display.empty())
        mounts += " && mkdir -p \"$0/tmp/.X11-unix\" && mount --bind /tmp/.X11-unix \"$0/tmp/.X11-unix\"";
    ProcessRun run;
    run.args = {"unshare", "--mount", "--fork", "sh", "-c", mounts + " && exec chroot \"$0\" /bin/sh -c \"$1\"",
                root,      command};
    run.environment = {"HOME=/root",      "PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin",
                       "DISPLAY",         "WAYLAND_DISPLAY",
                       "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
                       "LANG=C.UTF-8"};
    if (!display.empty())
        run.environment.push_back("DISPLAY=" + display);
    run.timeout_ms = 120000;
    return run;
}

// Whether a root of one's own can be made here: a mount namespace with /proc mounted in it.
// Not in a plain chroot, for one, whose root is no mount point ("cannot change root filesystem
// propagation"), nor in many containers. Empty when it can; else why not.
std::string WhyNoThrowAwayRoot()
{
    TemporaryDirectory folder;
    std::filesystem::create_directories(folder.Path() + "/proc");
    const ProcessResult probe =
        RunTool({"unshare", "--mount", "--fork", "sh", "-c", "mount -t proc proc \"$0/proc\"", folder.Path()});
    if (probe.exit_code == 0)
        return {};
    std::string why = probe.err.substr(0, probe.err.find('\n'));
    return why.empty() ? "unshare --mount failed (exit code " + std::to_string(probe.exit_code) + ")" : why;
}

TEST(Package, InstallsRunsAndRemovesWithoutATraceInAFreshDebian)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, for chroot and for dpkg in the throw-away root";
    if (const std::string why = WhyNoThrowAwayRoot(); !why.empty())
        GTEST_SKIP() << "no throw-away root can be made here: " << why;
    ASSERT_TRUE(std::filesystem::exists(DEB_FILE)) << DEB_FILE << " is missing: `make deb` builds it";
    std::string why;
    const std::string image = ThrowAwayRootImage(why);
    ASSERT_FALSE(image.empty()) << why;

    TemporaryDirectory directory;
    const std::string root = directory.Path() + "/root";
    std::filesystem::create_directories(root);
    const ProcessResult unpack = RunTool({"tar", "-xf", image, "-C", root});
    ASSERT_EQ(unpack.exit_code, 0) << unpack.err;
    const std::set<std::string> before = PathsIn(root);
    std::filesystem::copy_file(DEB_FILE, root + "/tmp/spincloud.deb");

    const ProcessResult install = RunProcess(InRoot(root, "dpkg -i /tmp/spincloud.deb"));
    ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
    const ProcessResult listed = RunProcess(InRoot(root, "dpkg -L spincloud"));
    for (const std::string& file : InstalledFiles)
        EXPECT_NE(listed.out.find("/usr/" + file + "\n"), std::string::npos) << file;

    {
        XServer server;
        ASSERT_TRUE(server.Started());
        Child demo(InRoot(root, "cd \"$HOME\" && exec spincloud", server.Display()));
        const std::string window = server.FindWindow("spincloud", 20000);
        ASSERT_FALSE(window.empty()) << "the installed demo opened no window: " << demo.Wait().err;
        server.Client({"xdotool", "windowfocus", "--sync", window});
        server.Client({"xdotool", "key", "Escape"});
        const ProcessResult ended = demo.Wait();
        EXPECT_EQ(ended.exit_code, 0) << ended.err;
        EXPECT_EQ(ended.out, "");
        EXPECT_EQ(ended.err, "");
    }

    const RecordedRun& recorded = RecordedRuns[0];
    const ProcessResult raw = RunProcess(InRoot(root, std::string("cd \"$HOME\" && spincloud-capture --seed ") +
                                                          recorded.seed + " --frames " + recorded.frames + " --out -"));
    ASSERT_EQ(raw.exit_code, 0) << raw.err;
    EXPECT_EQ(Fnv1a(raw.out), recorded.hash);
    const ProcessResult files = RunProcess(
        InRoot(root, "cd \"$HOME\" && spincloud-capture --seed 0x1234 --frames 20 --out demo.gif && "
                     "spincloud-capture --seed 0x1234 --frames 20 --out last.png && ls && rm demo.gif last.png"));
    EXPECT_EQ(files.exit_code, 0) << files.err;
    EXPECT_EQ(files.out, "demo.gif\nlast.png\n");

    const ProcessResult remove = RunProcess(InRoot(root, "dpkg -r spincloud"));
    ASSERT_EQ(remove.exit_code, 0) << remove.out << remove.err;
    const ProcessResult status = RunProcess(InRoot(root, "dpkg -s spincloud"));
    EXPECT_EQ(status.exit_code, 1);
    EXPECT_NE(status.err.find("package 'spincloud' is not installed"), std::string::npos) << status.out << status.err;
    std::vector<std::string> left;
    for (const std::string& path : PathsIn(root))
        if (before.count(path) == 0 && path.rfind("var/lib/dpkg/", 0) != 0 && path.rfind("var/log/", 0) != 0)
            left.push_back(path);
    EXPECT_EQ(left, std::vector<std::string>{}) << "left behind";
}

}  // namespace
